#pragma once

#include <string>
#include <string_view>

#include "base/Expected.h"

namespace quorvane::answer {

enum class CipherMode : int { Block = 1, Stream = 2 };

// The mode a number selects: 2 is Stream, every other value Block.
CipherMode CipherModeFromNumber(int number);

// The payload cipher of the answer exchange. Byte arrays are std::string
// (they may hold zero bytes). The key is the key text's bytes as they are.
// Every failure gives the empty result. Safe to call from any thread.
//
// Stream: RC4 as published, key set up afresh on every call, output as long
// as the input; encrypt and decrypt are the same function. Each thread keeps
// the keystream of the last key it used (up to 1 MiB), so a message costs an
// XOR, not a keystream; the output is the same as without it.
// Block: DES/ECB over the frame [length, 4 bytes little-endian][input][zero
// padding to a multiple of 8], under the key text folded by XOR into 8 bytes
// whose bits are taken least significant first.
class PayloadCipher {
  public:
    static std::string encrypt(std::string_view input, std::string_view key,
                               CipherMode mode = CipherMode::Block);
    static std::string decrypt(std::string_view input, std::string_view key,
                               CipherMode mode = CipherMode::Block);
    // decrypt with the reason when it gives nothing: an empty input, or in
    // block mode an input of broken blocks or whose length field does not fit
    // the frame (another key, or no frame at all).
    static Expected<std::string> Decipher(std::string_view input, std::string_view key,
                                          CipherMode mode = CipherMode::Block);
};

}  // namespace quorvane::answer
