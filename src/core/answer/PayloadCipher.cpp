#include "answer/PayloadCipher.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "answer/Des.h"
#include "answer/Rc4.h"

namespace quorvane::answer {
namespace {

constexpr std::size_t kLengthFieldSize = 4;
constexpr std::size_t kBlockSize = 8;

std::uint8_t ReverseBits(std::uint8_t byte) {
    std::uint8_t reversed = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const unsigned taken = (static_cast<unsigned>(byte) >> static_cast<unsigned>(bit)) & 1U;
        reversed = static_cast<std::uint8_t>((static_cast<unsigned>(reversed) << 1U) | taken);
    }
    return reversed;
}

// XOR-folds the key text into 8 bytes, then reverses each byte's bits: the
// block mode's key schedule reads every key byte least significant bit first.
Des BlockCipherFor(std::string_view key) {
    Des::Key folded{};
    for (std::size_t n = 0; n < key.size(); ++n) {
        folded[n % folded.size()] ^= static_cast<std::uint8_t>(key[n]);
    }
    for (std::uint8_t& byte : folded) {
        byte = ReverseBits(byte);
    }
    return Des(folded);
}

// The stream mode keys RC4 afresh for every message, so every message under
// one key is XORed with the same keystream. Generating it is the costly part
// (a byte at a time, each step depending on the last); XORing a kept copy
// goes a word at a time. Each thread keeps the stream of the last key it
// used, as long as the longest message it has seen up to kKeptStreamLimit;
// a longer message goes on from a copy of the generator kept at that point.
class KeptKeystream {
  public:
    static constexpr std::size_t kKeptStreamLimit = std::size_t{1} << 20;

    void Apply(std::string_view key, char* data, std::size_t size) {
        if (!generator_ || key != key_) {
            key_.assign(key);
            stream_.clear();
            generator_.emplace(key);
        }
        const std::size_t kept = std::min(size, kKeptStreamLimit);
        if (stream_.size() < kept) {
            const std::size_t had = stream_.size();
            stream_.resize(kept, '\0');
            generator_->Apply(stream_.data() + had, kept - had);
        }
        XorInto(data, stream_.data(), kept);
        if (size > kept) {
            Rc4 rest = *generator_;  // positioned at kKeptStreamLimit
            rest.Apply(data + kept, size - kept);
        }
    }

  private:
    static void XorInto(char* data, const char* stream, std::size_t size) {
        std::size_t n = 0;
        for (; n + sizeof(std::uint64_t) <= size; n += sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::uint64_t key = 0;
            std::memcpy(&word, data + n, sizeof word);
            std::memcpy(&key, stream + n, sizeof key);
            word ^= key;
            std::memcpy(data + n, &word, sizeof word);
        }
        for (; n < size; ++n) {
            data[n] = static_cast<char>(data[n] ^ stream[n]);
        }
    }

    std::string key_;
    std::string stream_;
    std::optional<Rc4> generator_;  // positioned at the end of stream_
};

std::string StreamCrypt(std::string_view input, std::string_view key) {
    thread_local KeptKeystream keystream;
    std::string output(input);
    keystream.Apply(key, output.data(), output.size());
    return output;
}

std::string BlockEncrypt(std::string_view input, std::string_view key) {
    if (input.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) -
                           kLengthFieldSize - kBlockSize) {
        return {};
    }
    const std::size_t frameSize =
        (input.size() + kLengthFieldSize + kBlockSize - 1) / kBlockSize * kBlockSize;
    std::string frame(frameSize, '\0');
    auto length = static_cast<std::uint32_t>(input.size());
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
        frame[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    }
    frame.replace(kLengthFieldSize, input.size(), input);
    BlockCipherFor(key).EncryptEcb(frame.data(), frame.size());
    return frame;
}

Expected<std::string> BlockDecrypt(std::string_view input, std::string_view key) {
    if (input.size() % kBlockSize != 0) {
        return Failure(std::to_string(input.size()) + " bytes are not whole 8-byte blocks");
    }
    std::string frame(input);
    BlockCipherFor(key).DecryptEcb(frame.data(), frame.size());
    std::uint32_t field = 0;
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
        field |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(frame[i])) << (8 * i);
    }
    const auto length = static_cast<std::int64_t>(static_cast<std::int32_t>(field));
    const auto size = static_cast<std::int64_t>(frame.size());
    if (length <= 0 || length > size - 4 || size >= length + 12) {
        return Failure("the length field (" + std::to_string(length) + ") does not fit a " +
                       std::to_string(size) + "-byte frame: another key, or not a frame");
    }
    return frame.substr(kLengthFieldSize, static_cast<std::size_t>(length));
}

}  // namespace

CipherMode CipherModeFromNumber(int number) {
    return number == static_cast<int>(CipherMode::Stream) ? CipherMode::Stream : CipherMode::Block;
}

std::string PayloadCipher::encrypt(std::string_view input, std::string_view key, CipherMode mode) {
    if (input.empty()) {
        return {};
    }
    return mode == CipherMode::Stream ? StreamCrypt(input, key) : BlockEncrypt(input, key);
}

std::string PayloadCipher::decrypt(std::string_view input, std::string_view key, CipherMode mode) {
    return Decipher(input, key, mode).value_or(std::string());
}

Expected<std::string> PayloadCipher::Decipher(std::string_view input, std::string_view key,
                                              CipherMode mode) {
    if (input.empty()) {
        return Failure("nothing to decipher");
    }
    if (mode == CipherMode::Stream) {
        return StreamCrypt(input, key);
    }
    return BlockDecrypt(input, key);
}

}  // namespace quorvane::answer
