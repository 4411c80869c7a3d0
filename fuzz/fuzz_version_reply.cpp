// The version service's reply, whatever it holds, against a few local versions.
#include <cstdlib>

#include "update/VersionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (int local : {0, 1, 21, -5}) {
        const auto offer = quorvane::update::EvaluateVersionReply(local, reply);
        if (offer && local <= 0) {
            std::abort();  // no local version, no offer
        }
    }
    return 0;
}
