// The remote page's script as a browser runs it (under Node, with a stand-in for the browser's request
// and the page's outcome line): pressing a cue tells in the page what became of it, a refusal and a
// controller that does not answer too.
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

// What the outcome line says once a cue was pressed and the controller answered `status` with `body`
// (status 0: no answer, as when the controller is gone). Empty when Node cannot run.
std::string outcomeAfterPressing(int status, const std::string& body) {
    TemporaryFolder folder;
    const auto file = folder.path() / "page.js";
    std::ofstream(file)
        << "var outcome = { textContent: '' };\n"
           "var document = { getElementById: function(id) { return id === 'outcome' ? outcome : "
           "null; } };\n"
           "function XMLHttpRequest() { this.readyState = 0; this.status = 0; this.responseText = ''; }\n"
           "XMLHttpRequest.prototype.open = function(method, url) { this.url = url; };\n"
           "XMLHttpRequest.prototype.setRequestHeader = function() {};\n"
           "XMLHttpRequest.prototype.abort = function() {};\n"
           "XMLHttpRequest.prototype.send = function() {\n"
           "  var request = this;\n"
           "  setTimeout(function() { request.readyState = 4; request.status = "
        << status << "; request.responseText = "
        << "'" << body
        << "'; request.onreadystatechange(); }, 0);\n"
           "};\n"
        << pageScript()
        << "\ncue_call('c1');\n"
           "setTimeout(function() { process.stdout.write(outcome.textContent); }, 10);\n";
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

TEST(RemotePageScript, APressedCueTellsWhatBecameOfIt) {
    if (!haveNode())
        GTEST_SKIP() << "no Node to run the page's script";
    struct Case {
        int status;
        std::string body;
        std::string outcome;
    };
    const Case cases[] = {
        {200, R"({"success": "Performed cue Finale."})", "Performed cue Finale."},
        {404, R"({"error": "No cue identified by c1."})", "Not performed: No cue identified by c1."},
        {403, "<p>Remote Tandrel HTTP API not enabled in preferences.</p>",
         "Not performed: the controller answered 403."},
        {0, "", "Not performed: the controller did not answer."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcomeAfterPressing(c.status, c.body), c.outcome) << c.status;
}

} // namespace
} // namespace tandrel
