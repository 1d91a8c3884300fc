/*
 * Builds the pieces of the built-in servers' HTML pages and joins them into whole pages. The style
 * sheet and footer depend only on the identity, so the constructor builds them once and each
 * page() call copies them in. The script is one shared string for every instance. Every text taken
 * from the identity or a title goes through escape() before it lands in markup; only the body
 * passed to page() is inserted as given.
 */
#include "media/server/HTMLServer.h"

namespace tandrel {

namespace {

// The two editions differ only in two colours: the accent for the button badge and hover text, and
// a darker one for the pressed state. The rest of the sheet is the same for both.
std::string makeStyleSheet(bool controllerEdition) {
    const std::string accent = controllerEdition ? "#E6244F" : "#5BB21F";
    const std::string pressed = controllerEdition ? "#9C1844" : "#488D19";
    return "<style>\n"
           "body { font-family: -apple-system, BlinkMacSystemFont, \"Segoe UI\", Roboto, Ubuntu, Cantarell, "
           "\"Noto Sans\", \"Helvetica Neue\", sans-serif; margin: 4%; }\n"
           "button { color: inherit; border: none; background: transparent; font: inherit; font-weight: "
           "bold; "
           "padding: 0; cursor: pointer; min-height: 3ex; padding-right: 1ex; }\n"
           "button span { color: white; border-radius: 0.7ex; background: " +
           accent +
           "; font: inherit; font-weight: bold; padding: 0.2ex 0.7ex; margin-right: 0.6ex; }\n"
           "button:hover { color: " +
           accent +
           "; }\n"
           "button:active { color: " +
           pressed +
           "; }\n"
           "button:active span { background: " +
           pressed +
           "; }\n"
           "fieldset { border: 1px solid #ccc; background: #fafafa; border-radius: 1em; text-align: center; "
           "}\n"
           "input { font: inherit; border: 1px solid #ccc; padding: 0.1em; }\n"
           "code { color: #555; }\n"
           ".footer { margin-top: 2.5em; font-size: 80%; color: #888; }\n"
           "hr { border: none; border-top: 1px solid #ccc; }\n"
           "</style>";
}

// Product name and version are visible text, and the build sits in the span's title attribute, so
// a browser shows it on hover. All three are escaped because they land in element content and in a
// quoted attribute value.
std::string makeFooter(const ApplicationIdentity& identity) {
    return "<div class=\"footer\">\n<hr>\n<p>" + HTMLServer::escape(identity.productName) +
           "\n<span title=\"" + HTMLServer::escape(identity.build) + "\">" +
           HTMLServer::escape(identity.version) + "</span>\n</p>\n</div>";
}

} // namespace

// The style sheet and footer read identity_, not the moved-from parameter. This works only because
// identity_ is declared before styleSheet_ and footer_, so it is already initialized when their
// initializers run; reordering those members would break it.
HTMLServer::HTMLServer(ApplicationIdentity identity)
    : identity_(std::move(identity)), styleSheet_(makeStyleSheet(identity_.controllerEdition)),
      footer_(makeFooter(identity_)) {}

// Output is at least as long as the input, so reserving text.size() avoids most regrowth. For
// example, "a<b" grows from 3 to 6 characters as "a&lt;b". Any byte other than the five listed,
// including parts of UTF-8 sequences, is copied unchanged.
std::string HTMLServer::escape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&apos;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The string is built on first call and deliberately never destroyed, so the returned reference
// stays valid even for a page built while the program is exiting.
const std::string& HTMLServer::script() {
    // A cue pressed tells in the page what is known of it: sent, taken, performed, or refused. The
    // controller is asked to answer once the cue is performed (up to ten seconds, then it says it
    // took the cue); a busy or stopped controller may still perform a cue it has not answered, so
    // silence is never told as a refusal. The callback runs at most once: a time-out and a late
    // answer cannot both reach it. The page lists the current document's cues: it takes them anew
    // when the controller answers that another document took over (409), and whenever it is shown
    // again, keeping the line it told last.
    static const std::string& text = *new std::string(R"(<script>
function cue_call(identifier, callback) {
	var outcome = document.getElementById('outcome');
	var tell = function(text) { if (outcome) { outcome.textContent = text; } };
	tell('Sent the cue; waiting for the controller.');
	var quiet = setTimeout(function() { tell('Sent the cue; the controller has not answered yet.'); }, 1500);
	var request = http_call('POST', '/api/cue/' + identifier, null, null, 60, function(value, status) {
		clearTimeout(quiet);
		tell(cue_outcome(request));
		if (request.status === 409) { follow_show(); }
		if (callback) { callback(value, status); }
	}, {'Prefer': 'wait=10'});
}
function follow_show() {
	var request = new XMLHttpRequest();
	request.open('GET', '/', true);
	request.onreadystatechange = function() {
		if (request.readyState !== 4 || request.status !== 200) { return; }
		var outcome = document.getElementById('outcome');
		var told = outcome ? outcome.textContent : '';
		var page = new DOMParser().parseFromString(request.responseText, 'text/html');
		document.title = page.title;
		document.body.innerHTML = page.body.innerHTML;
		outcome = document.getElementById('outcome');
		if (outcome) { outcome.textContent = told; }
	};
	request.send(null);
}
document.addEventListener('visibilitychange', function() {
	if (document.visibilityState === 'visible') { follow_show(); }
});
function cue_outcome(request) {
	var answer = null;
	try { answer = JSON.parse(request.responseText); } catch (error) { answer = null; }
	if (request.status === 0) { return 'Sent the cue; the controller did not answer, so it may still perform it.'; }
	if (request.status >= 200 && request.status < 300) {
		return answer && answer.success ? answer.success : 'The controller took the cue.';
	}
	if (answer && answer.error) { return 'Not performed: ' + answer.error; }
	return 'Not performed: the controller answered ' + request.status + '.';
}
function http_call(method, url, content, contentType, timeout, callback, headers) {
	var done = callback || function() {};
	var finish = function(value, status) { var call = done; done = function() {}; call(value, status); };
	var request = new XMLHttpRequest();
	request.open(method, url, true);
	if (contentType) { request.setRequestHeader('Content-Type', contentType); }
	for (var name in headers || {}) { request.setRequestHeader(name, headers[name]); }
	var timer = setTimeout(function() { request.abort(); finish(null); }, timeout * 1000);
	request.onreadystatechange = function() {
		if (request.readyState !== 4) { return; }
		clearTimeout(timer);
		var value = null;
		if (request.status === 200 && request.responseText) {
			try { value = JSON.parse(request.responseText); } catch (error) { value = null; }
		}
		if (value === null) { finish(null); } else { finish(value, request.status); }
	};
	request.send(content);
	return request;
}
</script>)");
    return text;
}

// With title "Show" and product "Player", the window title is "Show — Player" and the heading is
// "Show". Without a title, both are just "Player". Since the body is not escaped, callers must
// escape any text they put in it.
std::string HTMLServer::page(const std::optional<std::string>& title, std::string_view body) const {
    const std::string windowTitle =
        title ? *title + " \u2014 " + identity_.productName : identity_.productName;
    // The style sheet and script go in the head, before the body is parsed. The footer follows the
    // caller's body, so it always closes the page.
    std::string page = "<!doctype html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>";
    page += escape(windowTitle);
    page += "</title>\n";
    page += styleSheet_;
    page += "\n";
    page += script();
    page += "\n</head>\n<body>\n<h1>";
    page += escape(title.value_or(identity_.productName));
    page += "</h1>\n";
    page += body;
    page += "\n";
    page += footer_;
    page += "\n</body>\n</html>";
    return page;
}

} // namespace tandrel
