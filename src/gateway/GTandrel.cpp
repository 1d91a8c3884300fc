#include "gateway/GTandrel.h"

#include "engine/environment/PlaybackEnvironment.h"
#include "gateway/CurlHTTPPoster.h"
#include "gateway/GatewayPost.h"
#include "gateway/PostHerald.h"
#include "gateway/wire/Datagram.h"
#include "gateway/wire/PayloadBudget.h"
#include "gateway/wire/StateLook.h"
#include "model/foundation/HostClock.h"
#include "model/foundation/Identifiers.h"
#include "model/foundation/Topic.h"

#include <algorithm>
#include <iostream>
#include <utility>

namespace tandrel {
namespace {

constexpr std::string_view guidKey = "GTandrelGUID";
constexpr std::size_t guidLength = 12;
// What one address may owe for its states, or notices, once strangers owe their allowance together:
// many times the few states an honest controller sends before it is followed, or an honest peer's
// notices.
constexpr std::size_t cheapStateBytes = std::size_t(1) << 20;
constexpr std::size_t cheapNoticeBytes = std::size_t(64) << 10;
// What a newcomer's turn allows a state, past what strangers may owe: a first composition of some
// 4,000 slides (1,000 cost 15 MiB).
constexpr std::size_t newcomerStateBytes = std::size_t(64) << 20;

double hostSeconds() {
    return std::chrono::duration<double>(hostClock().now()).count();
}

template <class... Cases> struct Overloaded : Cases... { using Cases::operator()...; };
template <class... Cases> Overloaded(Cases...) -> Overloaded<Cases...>;

} // namespace

std::unique_ptr<GTandrel> GTandrel::create(GTandrelConfiguration configuration, GTandrelServices services) {
    auto opened = open(std::move(configuration), std::move(services));
    if (auto* failure = std::get_if<std::string>(&opened)) {
        std::cout << *failure << std::endl;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<GTandrel>>(opened));
}

std::variant<std::unique_ptr<GTandrel>, std::string> GTandrel::open(GTandrelConfiguration configuration,
                                                                    GTandrelServices services) {
    auto opened = UdpSocket::open(configuration.bindAddress, configuration.localPort);
    if (auto* failure = std::get_if<std::string>(&opened))
        return std::move(*failure);
    auto socket = std::move(std::get<std::unique_ptr<UdpSocket>>(opened));
    std::cout << "Socket listening on " << socket->localAddress().debugDescription() << std::endl;
    return std::unique_ptr<GTandrel>(
        new GTandrel(std::move(configuration), std::move(services), std::move(socket)));
}

GTandrel::GTandrel(GTandrelConfiguration configuration, GTandrelServices services,
                   std::unique_ptr<UdpSocket> socket)
    : configuration_(std::move(configuration)), services_(std::move(services)), hostName_(currentHostName()),
      socket_(std::move(socket)), noticeSenders_(configuration_.limits.noticeWorkAllowance),
      stateSenders_(configuration_.limits.stateWorkAllowance),
      strangerNotices_(configuration_.limits.strangersNoticeWorkAllowance, cheapNoticeBytes),
      strangerStates_(configuration_.limits.strangersStateWorkAllowance, cheapStateBytes, newcomerStateBytes),
      pushedPeers_(configuration_.limits.subscribers),
      noticeMailbox_(configuration_.limits.noticeSenders, configuration_.limits.noticesPerSender,
                     [this](const Recipient& sender) {
                         return strangerNotices_.standing(sender.ipv4String(), hostClock().now());
                     }),
      stateMailbox_(configuration_.limits.stateSenders, configuration_.limits.statesPerSender,
                    [this](const Recipient& sender) {
                        return strangerStates_.standing(sender.ipv4String(), hostClock().now());
                    }),
      queue_(configuration_.limits.queuedMessages, configuration_.limits.queuedBytes),
      subscribers_(configuration_.limits.subscribers), replyLimiter_(configuration_.limits.replies),
      ownPoster_(services_.poster || !services_.identity.controllerEdition
                     ? nullptr
                     : std::make_unique<CurlHTTPPoster>()),
      sendQueue_(std::make_unique<SendQueue>(configuration_.sending, configuration_.limits.pendingSends)) {
    listener_ = std::thread([this] { listen(); });
    noticeDecoder_ = std::thread([this] { decodeLetters(noticeMailbox_); });
    stateDecoder_ = std::thread([this] { decodeLetters(stateMailbox_); });
}

GTandrel::~GTandrel() {
    close();
}

void GTandrel::close() {
    sendQueue_.reset();
    if (!socket_)
        return;
    // A large payload may take a while to decode, and a flood leave many waiting; nobody will read
    // them now.
    noticeMailbox_.close();
    stateMailbox_.close();
    payloadDecodingPool().stopDecodesInProgress();
    socket_->interrupt();
    listener_.join();
    noticeDecoder_.join();
    stateDecoder_.join();
    socket_.reset();
}

std::optional<Recipient> GTandrel::localAddress() const {
    if (!socket_)
        return std::nullopt;
    return socket_->localAddress();
}

MainQueue& GTandrel::mainThread() const {
    return services_.mainQueue ? *services_.mainQueue : mainQueue();
}

PlaybackEnvironment& GTandrel::environment() const {
    return services_.environment ? *services_.environment : PlaybackEnvironment::shared();
}

Purgatory& GTandrel::purgatory() const {
    return services_.purgatory ? *services_.purgatory : Purgatory::shared();
}

const std::string& GTandrel::guid() {
    if (!guid_) {
        UserDefaults& defaults = services_.defaults ? *services_.defaults : UserDefaults::standard();
        auto stored = defaults.stringForKey(std::string(guidKey));
        if (!stored || stored->empty()) {
            stored = randomIdentifier(guidLength);
            defaults.set(std::string(guidKey), *stored);
        }
        guid_ = std::move(stored);
    }
    return *guid_;
}

// ---- receiving ------------------------------------------------------------------------------

void GTandrel::listen() {
    while (auto datagram = socket_->receive()) {
        auto parts = splitDatagram(datagram->bytes);
        if (!parts)
            continue;
        const bool states = carriesStates(parts->command);
        // A sender that owes its whole allowance is not heard: its flood wakes no decoder.
        CostlySenders& senders = states ? stateSenders_ : noticeSenders_;
        if (!stateMailbox_.isOnFollowedHost(datagram->sender) &&
            !senders.admits(datagram->sender.ipv4String(), hostClock().now()))
            continue;
        StateMailbox& mailbox = states ? stateMailbox_ : noticeMailbox_;
        mailbox.put(Bytes(datagram->bytes.begin(), datagram->bytes.end()), parts->command, datagram->sender);
    }
}

void GTandrel::decodeLetters(StateMailbox& mailbox) {
    while (auto letter = mailbox.take()) {
        if (auto message = decodeCharged(*splitDatagram(letter->datagram), letter->sender, letter->received))
            enqueue(std::move(*message), letter->sender);
    }
}

std::optional<GTandrelMessage> GTandrel::decodeCharged(const DatagramParts& parts, const Recipient& sender,
                                                       std::chrono::nanoseconds received) {
    const bool states = carriesStates(parts.command);
    CostlySenders& senders = states ? stateSenders_ : noticeSenders_;
    const auto now = hostClock().now();
    // A controller's linked screens answer its pushes. The followed controller's host is its own at
    // any port: restarted there, the controller repeats its states through its takeover silence as
    // no stranger, though they still give way to the followed port's.
    const bool followed = stateMailbox_.isFollowed(sender) || (!states && pushedPeers_.contains(sender, now));
    const bool followedHost = !followed && states && stateMailbox_.isOnFollowedHost(sender);
    const std::string address = sender.ipv4String();
    PayloadWork work;
    StrangerHold hold;
    if (followed || followedHost) {
        // Bounded by what an honest controller's states need, and by its share: past its share, a
        // datagram may cost what a controller's cues do, so that its next cue is always decoded and a
        // forger of its address sending bombs costs that much a bomb, not a show's worth.
        if (states) {
            work.most = GTandrelLimits::followedDatagramWorkBytes;
            work.allowed =
                std::max(senders.headroom(address, now), GTandrelLimits::followedLeastDatagramWorkBytes);
        }
        if (followedHost)
            work.abandon = &stateMailbox_.followedWaiting();
    } else {
        const std::size_t headroom = senders.headroom(address, now);
        if (headroom == 0)
            return std::nullopt;
        // Before it may claim any share or turn, a stranger's state shows at the look's cost that it
        // is for this node.
        LookedAt looked = lookAtStrangersPayload(parts.command, parts.payload, parts.coder,
                                                 receivingScreens().get(), &decodeFailures_);
        if (!looked.decode) {
            senders.charge(address, looked.charged, now);
            chargeStranger(states, address, looked.charged, {});
            return std::move(looked.message);
        }
        hold = strangers(states).allowance(address, headroom, now, Carrier::datagram, received);
        work.allowed = hold.allowed;
        // A stranger's state gives way as soon as one of the followed controller waits.
        if (states)
            work.abandon = &stateMailbox_.followedWaiting();
        if (work.allowed == 0)
            return std::nullopt;
    }
    auto message = makeMessage(parts.command, parts.payload, parts.coder, receivingScreens().get(),
                               &decodeFailures_, &work);
    const std::size_t charged = states ? std::max(work.bytes, leastStateWorkBytes) : work.bytes;
    senders.charge(address, charged, now);
    if (!followed && !followedHost)
        chargeStranger(states, address, charged, hold);
    return message;
}

StrangerHold GTandrel::strangerAllowance(bool states, const std::string& address,
                                         std::size_t addressHeadroom) {
    return strangers(states).allowance(address, addressHeadroom, hostClock().now(), Carrier::post);
}

void GTandrel::chargeStranger(bool states, const std::string& address, std::size_t work,
                              const StrangerHold& hold) {
    strangers(states).charge(address, work, hold, hostClock().now());
}

std::optional<Recipient> GTandrel::followedOn(const Recipient& host) const {
    auto followed = stateMailbox_.followed();
    if (!followed || followed->address() != host.address())
        return std::nullopt;
    return followed;
}

void GTandrel::setLocalPlayers(const std::vector<std::string>& playerIDs) {
    auto screens = std::make_shared<ReceivingScreens>();
    screens->node = guid();
    screens->players.insert(playerIDs.begin(), playerIDs.end());
    std::lock_guard lock(receivingScreensMutex_);
    receivingScreens_ = std::move(screens);
}

std::shared_ptr<const ReceivingScreens> GTandrel::receivingScreens() const {
    std::lock_guard lock(receivingScreensMutex_);
    return receivingScreens_;
}

bool GTandrel::enqueue(GTandrelMessage message, const Recipient& sender) {
    return enqueueReceived({std::move(message), sender, Carrier::datagram});
}

bool GTandrel::enqueuePosted(GTandrelMessage message, const Recipient& sender) {
    return enqueueReceived({std::move(message), sender, Carrier::post});
}

bool GTandrel::enqueueReceived(ReceivedMessage received) {
    const Recipient sender = received.sender;
    const auto outcome = queue_.push(std::move(received), isSubscriber(sender));
    // Once per batch, so that a flood does not flood the log as well.
    if (outcome.droppedFrom && queue_.droppedCount() == 1)
        logTopic(Topic::gtandrelReceive, "The receive queue is full; dropping messages from",
                 outcome.droppedFrom->debugDescription());
    if (outcome.first)
        mainThread().post([this, alive = std::weak_ptr(lifetime_)] {
            if (!alive.expired())
                processQueuedMessages();
        });
    return outcome.queued;
}

bool GTandrel::isSubscriber(const Recipient& peer) const {
    std::lock_guard lock(knownPeersMutex_);
    return knownPeers_->contains(peer);
}

void GTandrel::publishSubscribers() {
    auto peers = subscribers_.peers();
    auto known = std::make_shared<const std::unordered_set<Recipient>>(peers.begin(), peers.end());
    std::lock_guard lock(knownPeersMutex_);
    knownPeers_ = std::move(known);
}

void GTandrel::processQueuedMessages() {
    auto batch = queue_.takeAll();
    if (batch.empty())
        return;
    if (serverDelegate_)
        serverDelegate_->resetCoalescedPlaybackState();
    if (clientDelegate_)
        clientDelegate_->tandrelWillProcessMessages(*this);
    // A reply tells the state the batch's states made, not the one before them: it goes once they
    // are applied.
    repliesDue_.emplace();
    for (auto& received : batch)
        handle(std::move(received.message), received.sender, received.carrier);
    if (clientDelegate_)
        clientDelegate_->tandrelDidProcessMessages(*this);
    if (serverDelegate_)
        serverDelegate_->applyCoalescedPlaybackState();
    const std::vector<Recipient> replies = *std::exchange(repliesDue_, std::nullopt);
    for (const Recipient& to : replies)
        reply(to);
}

void GTandrel::handle(GTandrelMessage message, const Recipient& sender, Carrier carrier) {
    // Also what a post from a sender without an IPv4 address would have become.
    if (sender.isBroadcast())
        return;
    if (serverDelegate_)
        environment().noteHeardFrom(endpointBytes(sender), hostSeconds());
    std::visit(Overloaded{
                   [&](const Message::Ann& ann) {
                       if (clientDelegate_)
                           clientDelegate_->tandrelDidReceive(*this, ann.node,
                                                              announcedServer(sender, ann.node.name));
                   },
                   [&](const Message::Scan&) {
                       if (serverDelegate_)
                           reply(sender);
                   },
                   [&](Message::StateUpdate& update) {
                       if (!serverDelegate_)
                           return;
                       bool taken = false;
                       for (auto& [playerID, state] : update.states)
                           taken |= takeState(std::move(state), playerID, sender, carrier);
                       if (taken)
                           follow(sender, carrier);
                       addSubscriber(sender);
                       reply(sender);
                   },
                   [&](const Message::SetState& set) {
                       bool taken = false;
                       for (const auto& entry : set.states) {
                           auto mine = entry.ids.find(guid());
                           if (mine == entry.ids.end() || !serverDelegate_)
                               continue;
                           for (const auto& playerID : mine->second)
                               taken |= takeState(entry.state, playerID, sender, carrier);
                       }
                       if (taken)
                           follow(sender, carrier);
                       addSubscriber(sender);
                       reply(sender);
                   },
                   [&](const Message::Sub& sub) {
                       if (!serverDelegate_)
                           return;
                       if (sub.info)
                           feedEnvironment(*sub.info, sender);
                       reply(sender);
                       addSubscriber(sender);
                   },
               },
               message.payload);
}

void GTandrel::follow(const Recipient& sender, Carrier carrier) {
    stateMailbox_.follow(sender);
    noticeMailbox_.follow(sender);
    // States and notices are decoded on threads of their own, so a state can be taken before the
    // subscription sent ahead of it: the state's own sender tells where its media are meanwhile,
    // rather than the player reporting them as unreachable for that moment. A post names no port.
    if (carrier == Carrier::datagram && !environment().tandrelSource())
        environment().setTandrelSource(endpointBytes(sender));
    // What its host cost as a stranger is forgiven: a controller first followed by a post sends its
    // datagrams from a port of its own, and one restarted there is heard as a newcomer.
    strangerStates_.forgive(sender.ipv4String());
    strangerNotices_.forgive(sender.ipv4String());
}

bool GTandrel::takeState(GScreenState state, const std::string& playerID, const Recipient& sender,
                         Carrier carrier) {
    const bool stamped = state.seqrealm && state.seqclock;
    const bool posted = carrier == Carrier::post;
    if (!state.seqclock && (posted || !stateMailbox_.isFollowed(sender)))
        state.seqrealm.reset();
    return serverDelegate_->receiveState(std::move(state), playerID, true,
                                         posted ? std::nullopt : std::optional(sender)) &&
           stamped;
}

void GTandrel::feedEnvironment(const GSubInfo& sub, const Recipient& sender) {
    PlaybackEnvironment& playback = environment();
    if (sub.mediaTime) {
        playback.takeClockSample(*sub.mediaTime, hostSeconds());
        playback.setTandrelSource(endpointBytes(sender));
        playback.setMediaBase(sub.mediaBase);
    }
    if (sub.defaults)
        playback.setPlaybackDefaults(sub.defaults);
}

void GTandrel::reply(const Recipient& to) {
    if (repliesDue_) {
        repliesDue_->push_back(to);
        return;
    }
    if (replyLimiter_.allow(to, hostClock().now()))
        announce(to);
}

// ---- subscribers ----------------------------------------------------------------------------

void GTandrel::addSubscriber(const Recipient& peer) {
    if (!subscribers_.addOrRefresh(peer, hostClock().now()))
        return;
    publishSubscribers();
    if (serverDelegate_)
        serverDelegate_->setSubscriberCount(subscribers_.count());
}

void GTandrel::expireSubscribers() {
    // A controller whose renewal waits for a main thread busier than the lifetime stays: dropping it
    // would end its announcements and its messages' say before strangers'.
    if (!subscribers_.expire(hostClock().now(), [this](const Recipient& peer) { return queue_.holds(peer); }))
        return;
    publishSubscribers();
    if (serverDelegate_)
        serverDelegate_->setSubscriberCount(subscribers_.count());
}

void GTandrel::announceToSubscribers() {
    expireSubscribers();
    for (const auto& peer : subscribers_.peers())
        announce(peer);
}

// ---- sending --------------------------------------------------------------------------------

void GTandrel::announce(const Recipient& to) {
    const NodeIdentity& identity = services_.identity;
    GNodeInfo node;
    node.name = identity.computerName.value_or(hostName_);
    node.guid = guid();
    if (serverDelegate_)
        node.screens = serverDelegate_->localScreens();
    node.appName = identity.appName;
    node.appIdentifier = identity.appIdentifier;
    node.appVersion = identity.appVersion;
    node.appBuild = identity.appBuild;
    node.appSKU = identity.appSKU;
    node.http = configuration_.httpPort;
    node.sysName = identity.sysName;
    node.sysVersion = identity.sysVersion;
    node.hwName = identity.hwName;
    node.hwid = identity.hwid;
    send(std::move(node), to);
}

void GTandrel::sendScan() {
    const Recipient to(configuration_.broadcastAddress, configuration_.serverPort);
    GScanInfo scan;
    if (services_.mediaSource)
        scan.lorvaneSource = services_.mediaSource(to.ipv4String());
    send(std::move(scan), to);
}

void GTandrel::sendSubscribe(const Recipient& to) {
    GSubInfo sub;
    if (clientDelegate_)
        sub.defaults = clientDelegate_->playbackDefaults();
    sub.mediaTime = hostSeconds();
    if (services_.identity.controllerEdition)
        sub.mediaBase = std::string(controllerMediaBase);
    send(std::move(sub), to);
}

void GTandrel::sendSetState(std::vector<GMultiScreenState> states, const Recipient& to, Coder coder) {
    sendLatest(gtandrelCommand::setState, waitingSetStates_, std::move(states), to, coder);
}

void GTandrel::sendStateUpdate(ScreenStates states, const Recipient& to, Coder coder) {
    sendLatest(gtandrelCommand::stateUpdate, waitingStateUpdates_, std::move(states), to, coder);
}

void GTandrel::send(GScanInfo scan, const Recipient& to, Coder coder) {
    sendRecord(gtandrelCommand::scan, std::move(scan), to, coder);
}

void GTandrel::send(GNodeInfo node, const Recipient& to, Coder coder) {
    sendRecord(gtandrelCommand::ann, std::move(node), to, coder);
}

void GTandrel::send(GSubInfo sub, const Recipient& to, Coder coder) {
    sendRecord(gtandrelCommand::sub, std::move(sub), to, coder);
}

template <class Record>
void GTandrel::sendRecord(std::string_view command, Record record, const Recipient& to, Coder coder) {
    if (withheld(to))
        return;
    if (!sendQueue_) {
        logTopic(Topic::gtandrelSend, "Unable to send data, no socket");
        return;
    }
    // The record is turned into its tree on the send thread too: the main thread does no coding.
    submitSend([this, command, record = std::move(record), to,
                coder] { deliver(command, Coding<Record>::encode(record), to, coder); },
               command, to);
}

template <class States>
void GTandrel::sendLatest(std::string_view command, WaitingStates<States>& waiting, States states,
                          const Recipient& to, Coder coder) {
    if (withheld(to))
        return;
    if (!sendQueue_) {
        logTopic(Topic::gtandrelSend, "Unable to send data, no socket");
        return;
    }
    if (services_.identity.controllerEdition && !isBroadcastDestination(to))
        pushedPeers_.pushedTo(to, hostClock().now());
    if (!waiting.join(to, std::move(states), coder))
        return; // the send queued for the earlier states takes these too
    const bool queued = submitSend(
        [this, command, &waiting, to] {
            auto taken = waiting.take(to);
            if (!taken)
                return;
            deliver(command, Coding<States>::encode(taken->states), to, taken->coder,
                    [&]() -> std::optional<Json> {
                        auto herald = heraldOf(taken->states);
                        return herald ? std::optional(Coding<States>::encode(*herald)) : std::nullopt;
                    });
        },
        command, to);
    if (!queued)
        waiting.take(to);
}

bool GTandrel::submitSend(Task task, std::string_view command, const Recipient& to) {
    if (sendQueue_->submit(std::move(task)))
        return true;
    logTopic(Topic::gtandrelSend, "Too many sends pending, dropped", command, "for", to.debugDescription());
    return false;
}

void GTandrel::deliver(std::string_view command, const Json& tree, const Recipient& to, Coder coder,
                       const HeraldTree& herald) {
    // Checked again: the peer may have failed a post while this waited.
    if (withheld(to))
        return;
    std::optional<EncodedPayload> encoded;
    try {
        encoded = encodePayloadTree(tree, coder);
    } catch (const std::exception& error) {
        logTopic(Topic::gtandrelSend, "Unable to encode " + std::string(command) + ": " + error.what());
        return;
    }
    EncodedPayload& payload = *encoded;
    bool broadcast = isBroadcastDestination(to);
    if (services_.identity.controllerEdition && payload.bytes.size() >= httpThresholdBytes && !broadcast) {
        post(command, payload.coder, std::move(payload.bytes), to, herald);
        return;
    }
    Bytes datagram = datagramBytes(command, payload.coder, payload.bytes);
    if (datagram.size() > maximumDatagramBytes) {
        // Never lost without a word: a controller posts it to a single peer; a player, which
        // only ever sends datagrams, and a broadcast cannot.
        if (services_.identity.controllerEdition && !broadcast) {
            post(command, payload.coder, std::move(payload.bytes), to, herald);
        } else {
            logTopic(Topic::gtandrelSend, "Unable to send data, " + std::string(command) + " of " +
                                              std::to_string(datagram.size()) +
                                              " bytes is too large for a datagram");
        }
        return;
    }
    sendDatagram(datagram, to);
}

bool GTandrel::withheld(const Recipient& to) const {
    // Only a controller posts, so only its peers can fail a post: a player's replies, which always
    // go as datagrams, are never held back.
    return services_.identity.controllerEdition && !purgatory().canSend(to);
}

bool GTandrel::isBroadcastDestination(const Recipient& to) const {
    return to.isBroadcast() || to.address() == Recipient(configuration_.broadcastAddress, 0).address();
}

void GTandrel::post(std::string_view command, Coder coder, Bytes payload, const Recipient& to,
                    const HeraldTree& herald) {
    if (auto stamps = herald ? herald() : std::nullopt)
        sendHerald(command, *stamps, to);
    HTTPPoster& poster = services_.poster ? *services_.poster : *ownPoster_;
    postMessage(command, coder, std::move(payload), to, poster, purgatory());
}

void GTandrel::sendHerald(std::string_view command, const Json& stamps, const Recipient& to) {
    // As small as a few screens' stamps make it; a herald that would itself be posted says nothing
    // of the seat, and its post waits out the silence as before.
    const EncodedPayload payload = encodePayloadTree(stamps, Coder::json);
    const Bytes datagram = datagramBytes(command, payload.coder, payload.bytes);
    if (payload.bytes.size() >= httpThresholdBytes || datagram.size() > maximumDatagramBytes) {
        logTopic(LogLevel::warning, Topic::gtandrelSend, "Posting", command, "to", to.debugDescription(),
                 "without its stamps ahead: they fill more than a datagram");
        return;
    }
    sendDatagram(datagram, to);
}

void GTandrel::sendDatagram(std::span<const std::uint8_t> datagram, const Recipient& to) {
    if (!socket_) {
        logTopic(Topic::gtandrelSend, "Unable to send data, no socket");
        return;
    }
    // Said once while the network is down (announcements go out every second), and again once
    // sending works.
    const int error = socket_->sendTo(datagram, to).value_or(0);
    const int before = lastSendError_.exchange(error);
    if (error != 0 && error != before)
        logTopic(Topic::gtandrelSend, "Unable to send data,", error);
    else if (error == 0 && before != 0)
        logTopic(Topic::gtandrelSend, "Sending data again");
}

} // namespace tandrel
