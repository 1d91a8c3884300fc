#pragma once
// The notice texts that the MIT, BSD 2-clause and zlib licences require to go with the program,
// under the copyright line of the library they come with.
#include <string>

namespace tandrel {

std::string mitLicenceNotice(const std::string& copyright);
std::string bsd2ClauseLicenceNotice(const std::string& copyright);
std::string zlibLicenceNotice(const std::string& copyright);

} // namespace tandrel
