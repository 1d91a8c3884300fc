// The remote page's script as a browser runs it (under Node, with stand-ins for the browser's request,
// its timers and the page's outcome line): pressing a cue tells in the page what is known of it, and
// says "Not performed" only when the controller refused it.
#include "media/server/HTMLServer.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

namespace tandrel {
namespace {

// The script without its element tags.
std::string pageScript() {
    std::string script = HTMLServer::script();
    script.erase(0, script.find('>') + 1);
    script.erase(script.rfind("</script>"));
    return script;
}

// Time passes only through `elapse(ms)`; `answer(status, body)` completes the last request as the
// controller would (status 0: the connection failed); `say()` prints the outcome line.
const char* browserStandIns = R"(
var now = 0, timers = [];
function setTimeout(run, ms) { timers.push({at: now + ms, run: run}); return timers.length - 1; }
function clearTimeout(id) { if (timers[id]) { timers[id].run = null; } }
function elapse(ms) {
	now += ms;
	timers.forEach(function(timer) { if (timer.run && timer.at <= now) { var run = timer.run; timer.run = null; run(); } });
}
var outcome = { textContent: '' };
var listeners = {};
var document = {
	title: 'Show1', body: { innerHTML: '<ol>Show1 cues</ol>' }, visibilityState: 'visible',
	getElementById: function(id) { return id === 'outcome' ? outcome : null; },
	addEventListener: function(name, run) { listeners[name] = run; }
};
function DOMParser() {}
DOMParser.prototype.parseFromString = function(text) {
	var between = function(open, close) { var from = text.indexOf(open) + open.length; return text.substring(from, text.indexOf(close, from)); };
	return { title: between('<title>', '</title>'), body: { innerHTML: between('<body>', '</body>') } };
};
var requests = [];
function XMLHttpRequest() { this.readyState = 0; this.status = 0; this.responseText = ''; this.headers = {}; requests.push(this); }
XMLHttpRequest.prototype.open = function(method, url) { this.method = method; this.url = url; };
XMLHttpRequest.prototype.setRequestHeader = function(name, value) { this.headers[name] = value; };
XMLHttpRequest.prototype.send = function(body) { this.body = body; };
XMLHttpRequest.prototype.abort = function() { this.complete(0, ''); };
XMLHttpRequest.prototype.complete = function(status, body) {
	if (this.readyState === 4) { return; }
	this.readyState = 4; this.status = status; this.responseText = body; this.onreadystatechange();
};
function answer(status, body) { requests[requests.length - 1].complete(status, body); }
function say() { process.stdout.write(outcome.textContent + '\n'); }
)";

// The outcome lines `steps` print after a cue was pressed. Empty when Node cannot run.
std::string outcomesAfterPressing(const std::string& steps) {
    TemporaryFolder folder;
    const auto file = folder.path() / "page.js";
    std::ofstream(file) << browserStandIns << pageScript() << "\ncue_call('c1');\nsay();\n" << steps << "\n";
    std::unique_ptr<FILE, int (*)(FILE*)> node(::popen(("node " + file.string() + " 2>&1").c_str(), "r"),
                                               ::pclose);
    std::string output;
    std::array<char, 256> buffer{};
    while (node && std::fgets(buffer.data(), int(buffer.size()), node.get()))
        output += buffer.data();
    return output;
}

bool haveNode() {
    return std::system("node --version > /dev/null 2>&1") == 0;
}

constexpr const char* sent = "Sent the cue; waiting for the controller.\n";
constexpr const char* unanswered = "Sent the cue; the controller has not answered yet.\n";
constexpr const char* silent = "Sent the cue; the controller did not answer, so it may still perform it.\n";

TEST(RemotePageScript, APressedCueTellsWhatIsKnownOfIt) {
    if (!haveNode())
        GTEST_SKIP() << "no Node to run the page's script";
    struct Case {
        const char* what;
        std::string steps;
        std::string outcomes;
    };
    const std::string took = "Took cue Finale; the controller performs it when it is free.";
    const Case cases[] = {
        {"performed at once", R"(elapse(300); answer(200, '{"success": "Performed cue Finale."}'); say();)",
         std::string(sent) + "Performed cue Finale.\n"},
        {"performed by a controller that was stopped for 20 s",
         R"(elapse(1500); say(); elapse(20000); say(); answer(200, '{"success": "Performed cue Finale."}'); say();)",
         std::string(sent) + unanswered + unanswered + "Performed cue Finale.\n"},
        {"taken by a controller too busy to perform it within the wait",
         "elapse(10000); answer(202, '{\"success\": \"" + took + "\"}'); say();",
         std::string(sent) + took + "\n"},
        {"refused", R"(answer(404, '{"error": "No cue identified by c1."}'); say();)",
         std::string(sent) + "Not performed: No cue identified by c1.\n"},
        {"refused without words", R"(answer(403, '<p>Remote Tandrel HTTP API not enabled.</p>'); say();)",
         std::string(sent) + "Not performed: the controller answered 403.\n"},
        {"the connection failed", "answer(0, ''); say();", std::string(sent) + silent},
        {"no answer within a minute, then a late one",
         R"(elapse(60000); say(); answer(200, '{"success": "Performed cue Finale."}'); say();)",
         std::string(sent) + silent + silent},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcomesAfterPressing(c.steps), c.outcomes) << c.what;
}

// Told that another document took over, the page takes the current document's cues at once and
// keeps telling why the cue was not performed; shown again after a while away, it takes them too.
TEST(RemotePageScript, ThePageFollowsTheDocumentThatTookOver) {
    if (!haveNode())
        GTEST_SKIP() << "no Node to run the page's script";
    const std::string tookOver = "That cue is of “Show1”; another document, “Untitled 2”, took over since.";
    const std::string show = "function show() { process.stdout.write(JSON.stringify([requests.length, "
                             "requests[requests.length - 1].method, requests[requests.length - 1].url, "
                             "document.title, document.body.innerHTML]) + '\\n'); }\n";
    const std::string page =
        "'<html><head><title>Untitled 2</title></head><body><ol>Untitled 2 cues</ol></body></html>'";
    EXPECT_EQ(outcomesAfterPressing(show + "answer(409, '{\"error\": \"" + tookOver +
                                    "\"}'); say(); show(); answer(200, " + page + "); say(); show();"),
              std::string(sent) + "Not performed: " + tookOver + "\n" +
                  R"([2,"GET","/","Show1","<ol>Show1 cues</ol>"])" + "\nNot performed: " + tookOver + "\n" +
                  R"([2,"GET","/","Untitled 2","<ol>Untitled 2 cues</ol>"])" + "\n");
    EXPECT_EQ(outcomesAfterPressing(
                  show + "answer(404, '{\"error\": \"No cue identified by c1.\"}'); show(); "
                         "document.visibilityState = 'hidden'; listeners.visibilitychange(); show(); "
                         "document.visibilityState = 'visible'; listeners.visibilitychange(); show();"),
              std::string(sent) + R"([1,"POST","/api/cue/c1","Show1","<ol>Show1 cues</ol>"])" + "\n" +
                  R"([1,"POST","/api/cue/c1","Show1","<ol>Show1 cues</ol>"])" + "\n" +
                  R"([2,"GET","/","Show1","<ol>Show1 cues</ol>"])" + "\n")
        << "only a page shown again asks";
}

// The cue goes out as one POST without body that asks to be answered once the cue is performed.
TEST(RemotePageScript, APressedCueAsksToHearWhenItIsPerformed) {
    if (!haveNode())
        GTEST_SKIP() << "no Node to run the page's script";
    EXPECT_EQ(
        outcomesAfterPressing("process.stdout.write(JSON.stringify([requests.length, requests[0].method, "
                              "requests[0].url, requests[0].body, requests[0].headers]));"),
        std::string(sent) + R"([1,"POST","/api/cue/c1",null,{"Prefer":"wait=10"}])");
}

} // namespace
} // namespace tandrel
