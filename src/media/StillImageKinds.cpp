#include "media/StillImageKinds.h"

#include <algorithm>
#include <cctype>

namespace tandrel {

bool isStillImageName(std::string_view fileName) {
    const auto dot = fileName.rfind('.');
    if (dot == std::string_view::npos || fileName.find('/', dot) != std::string_view::npos)
        return false;
    std::string extension(fileName.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find(stillImageExtensions.begin(), stillImageExtensions.end(), extension) !=
           stillImageExtensions.end();
}

std::string stillImageNamePatterns() {
    std::string patterns;
    for (const std::string_view extension : stillImageExtensions)
        patterns += (patterns.empty() ? "*." : " *.") + std::string(extension);
    return patterns;
}

} // namespace tandrel
