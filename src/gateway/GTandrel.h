#pragma once
// The gateway endpoint, where controllers and players discover each other and swap state. An IPv4
// UDP socket that may broadcast; a listener thread reads datagrams and sorts them: a thread decodes
// the notices ("scan", "sub", "ann"), another the states, each the followed controller's before
// anyone else's and then in the order StateMailbox keeps; both queue their messages for the
// main thread to handle in batches. Every decode is charged to its sender's address (CostlySenders),
// and, but for the followed controller's host's and a controller's linked screens' notices, to one
// account of all strangers (StrangersWork), so that
// many or forged addresses cannot multiply the work; past it, one newcomer at a time may still have
// a composition decoded. It answers scans with announcements, handles subscriptions and states,
// keeps the subscribers, and offers typed sends that pick the payload format and the transport (a
// datagram, or an HTTP post when the payload is large).
#include "gateway/GTandrelDelegates.h"
#include "gateway/HTTPPoster.h"
#include "gateway/NodeIdentity.h"
#include "gateway/Purgatory.h"
#include "gateway/PushedPeers.h"
#include "gateway/ReceiveQueue.h"
#include "gateway/ReplyLimiter.h"
#include "gateway/SendQueue.h"
#include "gateway/StateMailbox.h"
#include "gateway/SubscriberList.h"
#include "gateway/UdpSocket.h"
#include "gateway/WaitingStates.h"
#include "gateway/wire/CostlySenders.h"
#include "gateway/wire/Datagram.h"
#include "gateway/wire/GTandrelCoder.h"
#include "gateway/wire/GTandrelReceiver.h"
#include "gateway/wire/GatewayPorts.h"
#include "gateway/wire/PayloadBudget.h"
#include "gateway/wire/PayloadCoding.h"
#include "gateway/wire/StrangersWork.h"
#include "model/foundation/MainQueue.h"
#include "model/foundation/RepeatedLines.h"
#include "model/foundation/UserDefaults.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

namespace tandrel {

class PlaybackEnvironment;

struct GTandrelServices {
    MainQueue* mainQueue = nullptr;             // none: the installed main queue
    UserDefaults* defaults = nullptr;           // none: UserDefaults::standard(); keeps "GTandrelGUID"
    PlaybackEnvironment* environment = nullptr; // none: PlaybackEnvironment::shared(); fed by "sub"
    HTTPPoster* poster = nullptr;               // none: a controller's endpoint posts through its own
    Purgatory* purgatory = nullptr;             // none: Purgatory::shared()
    NodeIdentity identity = NodeIdentity::ofThisMachine();
    // The controller's media server address a scan to the dotted IPv4 address given carries (the
    // address the hosts it reaches hear this one at); none leaves it out.
    std::function<std::optional<std::string>(const std::string& to)> mediaSource;
};

struct GTandrelLimits {
    std::size_t queuedMessages = 512;
    std::size_t queuedBytes = 32u << 20; // bytes of decoded records waiting for the main thread
    std::size_t subscribers = 64;
    std::size_t pendingSends = 256;
    // Senders whose states wait to be decoded, and datagrams of one sender and command waiting: a
    // controller sends one state for each group of screens a player shows.
    std::size_t stateSenders = 64;
    std::size_t statesPerSender = 4;
    // Likewise for notices, which an honest node sends a few a second at most.
    std::size_t noticeSenders = 64;
    std::size_t noticesPerSender = 16;
    ReplyLimits replies;
    // Decoding work an address may owe and still be heard (CostlySenders), for its notices, and for
    // its state datagrams; and what everyone but the followed controller may owe together, for
    // notices, and for states (datagrams and posts alike, StrangersWork).
    std::size_t noticeWorkAllowance = defaultNoticeWorkAllowance;
    std::size_t stateWorkAllowance = followedDatagramWorkBytes;
    std::size_t strangersNoticeWorkAllowance = defaultNoticeWorkAllowance;
    std::size_t strangersStateWorkAllowance = CostlySenders::defaultAllowance;

    // A few of the costliest notices a minute: honest peers' weigh a thousandth of one.
    static constexpr std::size_t defaultNoticeWorkAllowance =
        4 * (mostDecompressedNoticeBytes + mostDecodedNoticeBytes);
    // What one state datagram of the followed controller may cost, whatever it owes: a show that
    // fills a datagram compressed decodes to a few tens of MiB (a larger one is posted).
    static constexpr std::size_t followedDatagramWorkBytes = std::size_t(64) << 20;
    // What one state datagram of the followed controller may cost once its share is spent: a
    // controller posts any payload over 9 KB, which decodes to a few MiB at most, and a cue to a few
    // KiB.
    static constexpr std::size_t followedLeastDatagramWorkBytes = std::size_t(4) << 20;
};

struct GTandrelConfiguration {
    std::uint16_t localPort = playerGatewayPort;  // 0: any free port (tests)
    std::uint16_t serverPort = playerGatewayPort; // where scans go
    std::string bindAddress = "0.0.0.0";
    // Where scans and broadcast messages go; tests aim them at 127.0.0.1.
    std::string broadcastAddress = "255.255.255.255";
    // The TCP port of this node's HTTP server, as announcements give it.
    std::uint16_t httpPort = playerGatewayPort;
    SendQueue::Mode sending = SendQueue::Mode::background;
    GTandrelLimits limits;
};

class GTandrel final : public GTandrelReceiver {
public:
    using Coder = GTandrelCoder;
    using Message = GTandrelMessage;

    // Payloads of this size or more go over HTTP to a single peer in the controller edition.
    static constexpr std::size_t httpThresholdBytes = 9001;
    // Controllers let players fill in the host: it becomes the controller's address.
    static constexpr std::string_view controllerMediaBase = "http:///media/";

    // The endpoint with its socket bound and its listener running; none when the socket cannot be
    // set up (the reason is printed, as "CFSocketSetAddress() failed <errno>" for a taken port).
    // Main thread.
    static std::unique_ptr<GTandrel> create(GTandrelConfiguration configuration,
                                            GTandrelServices services = {});
    // The same, with the reason it could not be set up returned instead of printed, for a caller
    // that tries again and tells only what changed.
    static std::variant<std::unique_ptr<GTandrel>, std::string> open(GTandrelConfiguration configuration,
                                                                     GTandrelServices services = {});
    // Closes. Main thread.
    ~GTandrel() override;
    GTandrel(const GTandrel&) = delete;
    GTandrel& operator=(const GTandrel&) = delete;

    // Stops the listener and the sends, and releases the socket; later sends log "no socket".
    void close();

    void setClientDelegate(GTandrelClientDelegate* delegate) { clientDelegate_ = delegate; }
    void setServerDelegate(GTandrelServerDelegate* delegate) { serverDelegate_ = delegate; }

    // The bound address and port, with the port the system chose for 0.
    std::optional<Recipient> localAddress() const;
    std::uint16_t serverPort() const { return configuration_.serverPort; }
    const std::string& hostName() const { return hostName_; }
    // This node's persistent identifier, kept under "GTandrelGUID" and made on first use.
    const std::string& guid();

    // "scan" to the broadcast address at the server port.
    void sendScan();
    // "sub" with the playback defaults, the host time and, from a controller, the media base.
    void sendSubscribe(const Recipient& to);
    // "ann" describing this node and its local screens.
    void announce(const Recipient& to);
    // Drops expired subscribers, then announces to each remaining one.
    void announceToSubscribers();
    void expireSubscribers();
    std::size_t subscriberCount() const { return subscribers_.count(); }

    // Typed sends: from a controller, skipped while the peer is in the purgatory; encoded and sent
    // off the main thread, in order. The coder is the one requested; the payload's size may choose
    // another. A controller posts large payloads to single peers; a player sends datagrams only.
    // States sent to a peer that still waits for earlier ones of the same message join them, each
    // screen's newest state winning: one message goes, in the earlier one's place.
    void sendSetState(std::vector<GMultiScreenState> states, const Recipient& to,
                      Coder coder = Coder::jsonLZFSE);
    void sendStateUpdate(ScreenStates states, const Recipient& to, Coder coder = Coder::json);
    void send(GScanInfo scan, const Recipient& to, Coder coder = Coder::json);
    void send(GNodeInfo node, const Recipient& to, Coder coder = Coder::json);
    void send(GSubInfo sub, const Recipient& to, Coder coder = Coder::json);

    // Sends one datagram as it is; failures are logged. Any thread.
    void sendDatagram(std::span<const std::uint8_t> datagram, const Recipient& to);

    // The identifiers of this node's local players: received states for any other screen are
    // skipped before they are decoded. None until set. Main thread.
    void setLocalPlayers(const std::vector<std::string>& playerIDs);
    std::shared_ptr<const ReceivingScreens> receivingScreens() const override;
    // Whether `sender` is the controller whose states this node follows. Any thread.
    bool follows(const Recipient& sender) const { return stateMailbox_.isFollowed(sender); }
    std::optional<Recipient> followedOn(const Recipient& host) const override;
    StrangerHold strangerAllowance(bool states, const std::string& address,
                                   std::size_t addressHeadroom) override;
    void chargeStranger(bool states, const std::string& address, std::size_t work,
                        const StrangerHold& hold) override;

    // Queues a message for the next main-thread batch. Any thread.
    bool enqueue(GTandrelMessage message, const Recipient& sender) override;
    bool enqueuePosted(GTandrelMessage message, const Recipient& sender) override;
    std::size_t queuedMessageCount() const { return queue_.count(); }
    // Senders whose state datagrams wait to be decoded.
    std::size_t statesWaiting() const { return stateMailbox_.waiting(); }
    // Handles every queued message in one batch between the delegates' batch brackets. Main thread.
    void processQueuedMessages();
    // Handles one message as received from `sender` by `carrier`, handing its states on rather than
    // copying them. Main thread.
    void handle(GTandrelMessage message, const Recipient& sender, Carrier carrier = Carrier::datagram);

private:
    GTandrel(GTandrelConfiguration configuration, GTandrelServices services,
             std::unique_ptr<UdpSocket> socket);

    void listen();
    // Decodes what waits in `mailbox` until it closes.
    void decodeLetters(StateMailbox& mailbox);
    // The message of a datagram's parts, which came at `received`, charged to its sender (for a
    // notice or for states); none when refused or unheard.
    std::optional<GTandrelMessage> decodeCharged(const DatagramParts& parts, const Recipient& sender,
                                                 std::chrono::nanoseconds received);
    void addSubscriber(const Recipient& peer);
    // Whether `peer` is among the subscribers as last published to the listener. Any thread.
    bool isSubscriber(const Recipient& peer) const;
    void publishSubscribers();
    void reply(const Recipient& to);
    void feedEnvironment(const GSubInfo& sub, const Recipient& sender);
    // Hands a received state from `sender` to the server delegate; true when the players took it and
    // it was stamped, which makes its sender the controller followed. A realm without a clock is
    // handed on only from the followed controller's port (its cue broadcasts, always datagrams): the
    // player announces its realm to anyone who asks, so it proves nothing on its own. A post's sender
    // is no seat (StateSequencing).
    bool takeState(GScreenState state, const std::string& playerID, const Recipient& sender, Carrier carrier);
    bool enqueueReceived(ReceivedMessage received);
    // Makes `sender` the controller whose datagrams are decoded first, and, when it sent by datagram
    // and no subscription told the controller's address yet, the one media are fetched from.
    void follow(const Recipient& sender, Carrier carrier);
    template <class Record>
    void sendRecord(std::string_view command, Record record, const Recipient& to, Coder coder);
    template <class States>
    void sendLatest(std::string_view command, WaitingStates<States>& waiting, States states,
                    const Recipient& to, Coder coder);
    // True when the task was queued; a refusal is logged.
    bool submitSend(Task task, std::string_view command, const Recipient& to);
    // The herald of states the payload carries, made only when they are posted (PostHerald.h).
    using HeraldTree = std::function<std::optional<Json>()>;
    void deliver(std::string_view command, const Json& tree, const Recipient& to, Coder coder,
                 const HeraldTree& herald = {});
    // Posts the payload, behind a datagram of its states' stamps where `herald` gives one.
    void post(std::string_view command, Coder coder, Bytes payload, const Recipient& to,
              const HeraldTree& herald);
    void sendHerald(std::string_view command, const Json& stamps, const Recipient& to);
    // True when a send to `to` is to be dropped for the peer's stay in the purgatory.
    bool withheld(const Recipient& to) const;
    // The broadcast address, or the one configured in its place.
    bool isBroadcastDestination(const Recipient& to) const;
    MainQueue& mainThread() const;
    PlaybackEnvironment& environment() const;
    Purgatory& purgatory() const;

    const GTandrelConfiguration configuration_;
    const GTandrelServices services_;
    const std::string hostName_;
    std::optional<std::string> guid_;
    GTandrelClientDelegate* clientDelegate_ = nullptr;
    GTandrelServerDelegate* serverDelegate_ = nullptr;

    std::unique_ptr<UdpSocket> socket_;
    std::atomic<int> lastSendError_{0}; // of the latest datagram sent
    std::thread listener_;
    // Peers whose datagrams keep costing work to decode are cut short, then not heard for a while:
    // by address for notices and for states, and together for all but the followed controller.
    CostlySenders noticeSenders_;
    CostlySenders stateSenders_;
    StrangersWork strangerNotices_;
    StrangersWork strangerStates_;
    StrangersWork& strangers(bool states) { return states ? strangerStates_ : strangerNotices_; }
    // A controller's linked screens, whose announcements are charged to no stranger.
    PushedPeers pushedPeers_;
    // Notices and states wait for threads of their own, so that neither a costly notice nor a
    // costly state holds up the socket or the other kind.
    StateMailbox noticeMailbox_;
    StateMailbox stateMailbox_;
    std::thread noticeDecoder_;
    std::thread stateDecoder_;
    ReceiveQueue queue_;
    mutable std::mutex receivingScreensMutex_;
    std::shared_ptr<const ReceivingScreens> receivingScreens_ = std::make_shared<ReceivingScreens>();
    // A peer sending malformed payloads by the thousand logs a line a second, with a count.
    RepeatedLines decodeFailures_;
    SubscriberList subscribers_;
    // The subscribers as the listener sees them: their messages keep their place in a full queue.
    mutable std::mutex knownPeersMutex_;
    std::shared_ptr<const std::unordered_set<Recipient>> knownPeers_ =
        std::make_shared<const std::unordered_set<Recipient>>();
    ReplyLimiter replyLimiter_;
    // While a batch of received messages is handled: whom to reply to once it is applied.
    std::optional<std::vector<Recipient>> repliesDue_;
    WaitingStates<std::vector<GMultiScreenState>> waitingSetStates_;
    WaitingStates<ScreenStates> waitingStateUpdates_;
    // A controller's own poster when none is given; it outlives the sends that post through it.
    std::unique_ptr<HTTPPoster> ownPoster_;
    // Last, so that it stops before what its sends use goes.
    std::unique_ptr<SendQueue> sendQueue_;
    // Main-queue blocks hold it weakly: once the endpoint is gone they do nothing.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

} // namespace tandrel
