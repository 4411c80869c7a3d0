// The payload cipher on any bytes under any key: block-mode deciphering of
// arbitrary cipher text never fails badly, and both modes give back what
// they enciphered.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

#include "answer/PayloadCipher.h"

using quorvane::answer::CipherMode;
using quorvane::answer::PayloadCipher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string key = input.ConsumeRandomLengthString(64);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    PayloadCipher::decrypt(bytes, key, CipherMode::Block);

    const std::string stream = PayloadCipher::encrypt(bytes, key, CipherMode::Stream);
    if (!key.empty() && (stream.size() != bytes.size() ||
                         PayloadCipher::decrypt(stream, key, CipherMode::Stream) != bytes)) {
        std::abort();
    }
    const std::string block = PayloadCipher::encrypt(bytes, key, CipherMode::Block);
    if (!block.empty() && PayloadCipher::decrypt(block, key, CipherMode::Block) != bytes) {
        std::abort();
    }
    return 0;
}
