/*
 * Builds and removes a virtual network by running the `ip` and `tc` commands as child processes
 * and reading their combined output. `make` checks for root and `ip`, clears leftovers of dead
 * runs, and names everything with a prefix made of the process id and a per-process counter. It
 * then picks an unused subnet and builds the bridge and one namespace per host, each joined to the
 * bridge by a veth pair. Addresses all derive from `subnet_`: the bridge is `.1`, host n is
 * `.10+n` and broadcast is `.255`. The destructor's `tearDown` undoes whatever exists, so a
 * half-built network is also removed when `make` drops it.
 */
#include "support/VirtualNetwork.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tandrel::test {
namespace {

// Names start with this, then the owning process id in hex, "-" and the network's number in that
// process, then what they name: "b" the bridge, "v<n>" a host's veth end, "h<n>" its namespace.
// Interface names stay within the kernel's 15 characters.
constexpr std::string_view namePrefix = "tdr";

// `status` stays -1 when the pipe or spawn failed or the program ended by a signal; otherwise it
// is the exit code.
struct CommandResult {
    int status = -1;
    std::string output; // standard output and error together
};

// Runs `program` (found on the path) with `arguments` to its end.
CommandResult runCommand(const char* program, const std::vector<std::string>& arguments) {
    // The pipe is close-on-exec; `dup2` clears that flag on the child's copies, so after exec only
    // its stdout and stderr hold the write end.
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned = ::posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    CommandResult result;
    char buffer[4096];
    // Output is drained before waiting, so a child writing more than the pipe holds cannot block
    // forever; after a failed spawn no writer is left and the loop ends at once.
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, std::size_t(got));
    ::close(pipeEnds[0]);
    if (spawned != 0)
        return result;
    int status = 0;
    // `waitpid` is retried when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

CommandResult runIp(const std::vector<std::string>& arguments) {
    return runCommand("ip", arguments);
}

// On failure with `failure` given, it holds the command and its output, e.g. "ip link set x up:
// <message>".
bool ip(const std::vector<std::string>& arguments, std::string* failure = nullptr) {
    auto result = runIp(arguments);
    if (result.status != 0 && failure) {
        std::string command = "ip";
        for (const auto& word : arguments)
            command += " " + word;
        *failure = command + ": " + result.output;
    }
    return result.status == 0;
}

// `ip` run in the network namespace `name`.
bool ipIn(const std::string& name, std::vector<std::string> arguments, std::string* failure = nullptr) {
    // `-n <name>` goes before the subcommand, where `ip` takes it as a global option.
    arguments.insert(arguments.begin(), {"-n", name});
    return ip(arguments, failure);
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The owner's process id of one of our names, or 0 for other names.
pid_t ownerOf(const std::string& name) {
    // For example "tdr1f2a-0b" yields hex "1f2a", i.e. 7978; names without the prefix or the dash,
    // or with non-hex digits, give 0.
    if (name.rfind(namePrefix, 0) != 0)
        return 0;
    const auto dash = name.find('-', namePrefix.size());
    if (dash == std::string::npos)
        return 0;
    try {
        return pid_t(std::stol(name.substr(namePrefix.size(), dash - namePrefix.size()), nullptr, 16));
    } catch (const std::exception&) {
        return 0;
    }
}

bool isRunning(pid_t process) {
    // Signal 0 only checks that the process exists; EPERM means it exists under another user, so
    // it counts as running.
    return ::kill(process, 0) == 0 || errno == EPERM;
}

std::vector<int> namespaceProcesses(const std::string& name) {
    std::vector<int> processes;
    // Lines that are not numbers are skipped.
    for (const auto& line : linesOf(runIp({"netns", "pids", name}).output))
        try {
            processes.push_back(std::stoi(line));
        } catch (const std::exception&) {
        }
    return processes;
}

// Where `ip netns exec` finds the files it puts over /etc for a namespace's programs.
std::filesystem::path namespaceEtc(const std::string& name) {
    return std::filesystem::path("/etc/netns") / name;
}

// Processes in the namespace are killed first, since a network namespace lives on while processes
// are in it; the /etc overlay goes too, errors ignored.
void removeNamespace(const std::string& name) {
    for (int process : namespaceProcesses(name))
        ::kill(process, SIGKILL);
    ip({"netns", "delete", name});
    std::error_code ignored;
    std::filesystem::remove_all(namespaceEtc(name), ignored);
}

// A /24 of 10.0.0.0/8 that no address or route of this machine is on yet: "10.a.b.".
std::string unusedSubnet() {
    // Addresses and routes of every interface, searched for the candidate prefix at the start of a
    // line or after a space.
    const std::string taken =
        runIp({"-4", "-o", "addr", "show"}).output + runIp({"-4", "route", "show"}).output;
    std::mt19937 random(std::random_device{}());
    // Second octet 100–199, third 0–255; after 50 taken candidates it gives up and returns empty.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string subnet = "10." + std::to_string(std::uniform_int_distribution(100, 199)(random)) +
                                   "." + std::to_string(std::uniform_int_distribution(0, 255)(random)) + ".";
        if (taken.find(" " + subnet) == std::string::npos && taken.find("\n" + subnet) == std::string::npos &&
            taken.rfind(subnet, 0) != 0)
            return subnet;
    }
    return {};
}

// Atomic because networks may be made from several threads; `build` takes it modulo 10 so the
// number is one digit and interface names stay short.
std::atomic<int> networksMade{0};

} // namespace

// The constructor is private, so networks come only from here; on failure the returned null drops
// the object, whose destructor removes what `build` made.
std::unique_ptr<VirtualNetwork> VirtualNetwork::make(int hosts, std::string* reason) {
    std::unique_ptr<VirtualNetwork> network(new VirtualNetwork);
    std::string failure;
    if (network->build(hosts, &failure))
        return network;
    if (reason)
        *reason = failure;
    return nullptr;
}

VirtualNetwork::~VirtualNetwork() {
    tearDown();
}

// Each part is recorded (`bridge_`, `hosts_`) as soon as it exists, so `tearDown` can remove it
// when a later step fails.
bool VirtualNetwork::build(int hosts, std::string* reason) {
    if (::geteuid() != 0) {
        *reason = "virtual networks need root (CAP_NET_ADMIN to make namespaces and links)";
        return false;
    }
    if (runIp({"-V"}).status != 0) {
        *reason = "virtual networks need the ip command (iproute2)";
        return false;
    }
    removeAbandoned();
    std::ostringstream prefix;
    // For process 7978's first network this gives "tdr1f2a-0".
    prefix << namePrefix << std::hex << ::getpid() << "-" << std::dec << (networksMade++ % 10);
    prefix_ = prefix.str();
    subnet_ = unusedSubnet();
    if (subnet_.empty()) {
        *reason = "no free subnet of 10.0.0.0/8 for a virtual network";
        return false;
    }
    // A bridge that forwards at once (no spanning tree learning delay) and is the test's address.
    bridge_ = prefix_ + "b";
    // `bridge_` is cleared on failure, so `tearDown` does not delete a bridge this object never
    // made.
    if (!ip({"link", "add", bridge_, "type", "bridge", "forward_delay", "0", "stp_state", "0"}, reason)) {
        bridge_.clear();
        *reason = "cannot make a bridge, so no virtual network (no CAP_NET_ADMIN?): " + *reason;
        return false;
    }
    // `brd +` sets the broadcast from the /24 prefix, i.e. the subnet's `.255`.
    if (!ip({"addr", "add", bridgeAddress() + "/24", "brd", "+", "dev", bridge_}, reason) ||
        !ip({"link", "set", bridge_, "up"}, reason))
        return false;
    for (int index = 0; index < hosts; ++index) {
        // Host 0 of "tdr1f2a-0" is namespace "tdr1f2a-0h0" with bridge-side link "tdr1f2a-0v0".
        Host host{prefix_ + "h" + std::to_string(index), prefix_ + "v" + std::to_string(index)};
        if (!ip({"netns", "add", host.name}, reason))
            return false;
        hosts_.push_back(host);
        auto in = [&](std::vector<std::string> arguments) {
            return ipIn(host.name, std::move(arguments), reason);
        };
        // The peer is made directly inside the namespace as "eth0"; the outer end is enslaved to
        // the bridge and brought up.
        if (!ip({"link", "add", host.hostLink, "type", "veth", "peer", "name", "eth0", "netns", host.name},
                reason) ||
            !ip({"link", "set", host.hostLink, "master", bridge_, "up"}, reason) ||
            !in({"link", "set", "lo", "up"}) ||
            !in({"addr", "add", address(index) + "/24", "brd", "+", "dev", "eth0"}) ||
            !in({"link", "set", "eth0", "up"}) || !in({"route", "add", "default", "via", bridgeAddress()}))
            return false;
        // The descriptor lets `enter` call `setns` without touching the file system; close-on-exec
        // keeps it from children.
        hosts_.back().namespaceDescriptor = ::open(("/run/netns/" + host.name).c_str(), O_RDONLY | O_CLOEXEC);
        if (hosts_.back().namespaceDescriptor < 0) {
            *reason = "cannot open the namespace " + host.name;
            return false;
        }
    }
    return true;
}

// Joined links go first: deleting the outer end removes the veth pair, including the end that sits
// in another network's namespace. Errors are ignored so every step runs.
void VirtualNetwork::tearDown() {
    for (const auto& link : joinedLinks_)
        ip({"link", "delete", link});
    joinedLinks_.clear();
    for (auto& host : hosts_) {
        if (host.namespaceDescriptor >= 0)
            ::close(host.namespaceDescriptor);
        removeNamespace(host.name);
    }
    hosts_.clear();
    if (!bridge_.empty())
        ip({"link", "delete", bridge_});
}

void VirtualNetwork::removeAbandoned() {
    for (const auto& line : linesOf(runIp({"netns", "list"}).output)) {
        // `ip netns list` may follow a name with " (id: N)", so only the text up to the first
        // space is taken.
        const std::string name = line.substr(0, line.find(' '));
        if (const pid_t owner = ownerOf(name); owner > 0 && !isRunning(owner))
            removeNamespace(name);
    }
    // "7: tdr1f2a-0b: <BROADCAST,...": the bridges; veth ends went with their namespaces.
    for (const auto& line : linesOf(runIp({"-o", "link", "show", "type", "bridge"}).output)) {
        const auto start = line.find(": ");
        if (start == std::string::npos)
            continue;
        // From "7: tdr1f2a-0b: <…" this takes the text between ": " and the next ':', here
        // "tdr1f2a-0b".
        const std::string name = line.substr(start + 2, line.find(':', start + 2) - start - 2);
        if (const pid_t owner = ownerOf(name); owner > 0 && !isRunning(owner))
            ip({"link", "delete", name});
    }
}

const std::string& VirtualNetwork::namespaceName(int host) const {
    return hosts_.at(std::size_t(host)).name;
}

std::string VirtualNetwork::address(int host) const {
    // Host 0 is "10.a.b.10", host 3 "10.a.b.13"; `join` hands out the addresses after the hosts'.
    return subnet_ + std::to_string(10 + host);
}

std::string VirtualNetwork::bridgeAddress() const {
    return subnet_ + "1";
}

std::string VirtualNetwork::broadcastAddress() const {
    return subnet_ + "255";
}

bool VirtualNetwork::setHostNames(const std::vector<std::pair<std::string, int>>& names) {
    for (const auto& host : hosts_) {
        std::error_code error;
        std::filesystem::create_directories(namespaceEtc(host.name), error);
        // Every host gets the same file, mapping each given name to the address of the host index
        // paired with it.
        std::ofstream hosts(namespaceEtc(host.name) / "hosts");
        hosts << "127.0.0.1 localhost\n::1 localhost\n";
        for (const auto& [name, index] : names)
            hosts << address(index) << " " << name << "\n";
        // No name server: the venue's names are these, and other lookups fail at once instead of
        // waiting for a server beyond the link.
        std::ofstream resolver(namespaceEtc(host.name) / "resolv.conf");
        resolver << "nameserver 127.0.0.1\n";
        // A failed directory creation or write to either file makes the result false; hosts after
        // it are left as they were.
        if (error || !hosts.flush() || !resolver.flush())
            return false;
    }
    return true;
}

std::vector<std::string> VirtualNetwork::commandOnHost(int host,
                                                       const std::vector<std::string>& program) const {
    // `ip netns exec` runs the program in the namespace with the files under /etc/netns/<name>
    // mounted over /etc, which is how `setHostNames` takes effect.
    std::vector<std::string> command{"ip", "netns", "exec", hosts_.at(std::size_t(host)).name};
    command.insert(command.end(), program.begin(), program.end());
    return command;
}

bool VirtualNetwork::setLinkUp(int host, bool up) {
    return ip({"link", "set", hosts_.at(std::size_t(host)).hostLink, up ? "up" : "down"});
}

const std::string& VirtualNetwork::linkName(int host) const {
    return hosts_.at(std::size_t(host)).hostLink;
}

// The new inner name counts the target's non-loopback interfaces: a host with lo and eth0 gets
// "eth1". With three hosts and no earlier joins the address is `.13`, and the next join gets
// `.14`.
std::string VirtualNetwork::join(const VirtualNetwork& other, int host, bool defaultRoute) {
    const std::string& target = other.hosts_.at(std::size_t(host)).name;
    // Interfaces the host has besides the loopback: its own link and those joined before.
    std::size_t links = 0;
    for (const auto& line : linesOf(runIp({"-n", target, "-o", "link", "show"}).output))
        links += line.find(": lo:") == std::string::npos ? 1 : 0;
    const std::string inner = "eth" + std::to_string(links);
    const std::string outer = prefix_ + "j" + std::to_string(joinedLinks_.size());
    const std::string address = subnet_ + std::to_string(10 + hosts_.size() + joinedLinks_.size());
    if (!ip({"link", "add", outer, "type", "veth", "peer", "name", inner, "netns", target}))
        return {};
    // The outer end is recorded before it is configured, so `tearDown` deletes it even if a later
    // step fails.
    joinedLinks_.push_back(outer);
    auto in = [&](std::vector<std::string> arguments) { return ipIn(target, std::move(arguments)); };
    if (!ip({"link", "set", outer, "master", bridge_, "up"}) ||
        !in({"addr", "add", address + "/24", "brd", "+", "dev", inner}) ||
        !in({"link", "set", inner, "up"}) ||
        (defaultRoute && !in({"route", "replace", "default", "via", bridgeAddress()})))
        return {};
    return address;
}

bool VirtualNetwork::holdBackTcpFrom(int host, std::uint16_t port, bool hold) {
    // On the bridge's side of the host's link, segments from the port go to a class that sends
    // nothing; the rest passes. No drop action is needed, which kernels may lack.
    const std::string& link = hosts_.at(std::size_t(host)).hostLink;
    // Deleting the root qdisc removes the classes, the filter and the held queue together.
    if (!hold)
        return runCommand("tc", {"qdisc", "del", "dev", link, "root"}).status == 0;
    // Unmatched traffic goes to class 1:1 (`default 1`). The filter sends IP protocol 6 (TCP)
    // segments with the given source port to 1:2.
    const std::vector<std::vector<std::string>> steps{
        {"qdisc", "add", "dev", link, "root", "handle", "1:", "htb", "default", "1"},
        {"class", "add", "dev", link, "parent", "1:", "classid", "1:1", "htb", "rate", "10gbit"},
        {"class", "add", "dev", link, "parent", "1:", "classid", "1:2", "htb", "rate", "8bit", "ceil",
         "8bit"},
        // Its bucket smaller than any segment: nothing passes (the class alone would let a burst by).
        {"qdisc", "add", "dev", link, "parent", "1:2", "tbf", "rate", "8bit", "burst", "10", "limit",
         "100000"},
        {"filter", "add",      "dev", link,       "parent",
         "1:",     "protocol", "ip",  "prio",     "1",
         "u32",    "match",    "ip",  "protocol", "6",
         "0xff",   "match",    "ip",  "sport",    std::to_string(port),
         "0xffff", "flowid",   "1:2"}};
    for (const auto& step : steps)
        if (runCommand("tc", step).status != 0)
            return false;
    return true;
}

// Bounds are checked by hand rather than with `at`, which could throw in this noexcept function;
// only the `setns` system call is made.
bool VirtualNetwork::enter(int host) const noexcept {
    if (host < 0 || host >= int(hosts_.size()))
        return false;
    return ::setns(hosts_[std::size_t(host)].namespaceDescriptor, CLONE_NEWNET) == 0;
}

// `setns` moves only the calling thread, so a short-lived thread enters the namespace and makes
// the socket there; the caller stays where it was, and the socket keeps the namespace it was made
// in. A failed `enter` leaves -1.
int VirtualNetwork::socketIn(int host, int domain, int type) const {
    int made = -1;
    std::thread visitor([&] {
        if (enter(host))
            made = ::socket(domain, type | SOCK_CLOEXEC, 0);
    });
    visitor.join();
    return made;
}

std::vector<int> VirtualNetwork::processesIn(int host) const {
    return namespaceProcesses(hosts_.at(std::size_t(host)).name);
}

} // namespace tandrel::test
