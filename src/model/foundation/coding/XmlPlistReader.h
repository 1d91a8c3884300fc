#pragma once
#include "model/foundation/coding/Json.h"

#include <string_view>

namespace tandrel {

// True when the text opens like an XML property list: an optional byte-order mark and white space,
// then an XML declaration, a document type, a comment or the <plist> element.
bool looksLikeXmlPlist(std::string_view text);

// Reads the XML property-list subset into the neutral tree: <plist>, <dict>/<key>, <array>,
// <string>, <integer>, <real>, <true/>, <false/>, <date>, <data>, the predefined and numeric
// character references, comments and CDATA. The document type is skipped and no entity is ever
// defined or fetched. Anything else throws CodingError.
Json readXmlPlist(std::string_view text);

} // namespace tandrel
