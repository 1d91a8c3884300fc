#include "media/server/RemoteCuePage.h"

#include "media/server/HTMLServer.h"
#include "model/foundation/PercentEncoding.h"

namespace tandrel {
namespace {

std::string cueItem(const CueEntry& cue, std::string_view baseURL) {
    // The identifier travels as a URL path component inside a JavaScript string inside an HTML
    // attribute; encoding it as a component first leaves nothing any of the three would interpret.
    const std::string identifier = HTMLServer::escape(percentEncodeComponent(cue.identifier));
    return "<li><p><button\n\ttype=\"button\"\n\ttitle=\"Perform Cue\"\n\tonclick=\"cue_call('" + identifier +
           "')\"\n><span>\u25B6</span>\n<b>" + HTMLServer::escape(cue.name) +
           "</b>\n</button>\n<br>\n<code>\nPOST " + HTMLServer::escape(baseURL) + "api/cue/" + identifier +
           "\n</code></p></li>";
}

} // namespace

std::string cueListBody(const std::vector<CueEntry>& cues, std::string_view baseURL) {
    std::string body = "<h2>Cues</h2>\n<ol>";
    for (std::size_t index = 0; index < cues.size(); ++index) {
        if (index > 0)
            body += "\n";
        body += cueItem(cues[index], baseURL);
    }
    // Where the page tells what became of the last cue pressed.
    body += "\n</ol>\n<p id=\"outcome\" role=\"status\"></p>";
    return body;
}

} // namespace tandrel
