// The payload cipher next to OpenSSL's RC4 and DES-ECB (EVP, legacy
// provider) on the same sizes, key set-up included in every call as the
// answer exchange does it.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <string>

#include "answer/PayloadCipher.h"

namespace {

using quorvane::answer::CipherMode;
using quorvane::answer::PayloadCipher;

// Nine bytes long. The stream benchmark and the RC4 one share it, so both spend their key set-up
// on the same bytes.
const std::string kKey = "mtw264053";

std::string Input(std::size_t size) {
    return std::string(size, 'x');
}

// The static makes the load happen once, however many benchmarks ask. The default provider is
// loaded by name as well, because loading one by hand stops OpenSSL from falling back to the
// default by itself.
bool LoadLegacyProvider() {
    static const bool loaded = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr &&
                               OSSL_PROVIDER_load(nullptr, "default") != nullptr;
    return loaded;
}

void BM_PayloadCipherStream(benchmark::State& state) {
    const std::string input = Input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PayloadCipher::encrypt(input, kKey, CipherMode::Stream));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_PayloadCipherBlock(benchmark::State& state) {
    const std::string input = Input(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PayloadCipher::encrypt(input, kKey, CipherMode::Block));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void EvpBenchmark(benchmark::State& state, const char* cipherName, const std::string& key) {
    if (!LoadLegacyProvider()) {
        state.SkipWithError("OpenSSL legacy provider not available");
        return;
    }
    // Fetched ahead of the loop, so the timed part holds key set-up and encryption but no lookup
    // of the algorithm by name.
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, cipherName, nullptr);
    if (cipher == nullptr) {
        state.SkipWithError("cipher not available");
        return;
    }
    const std::string input = Input(static_cast<std::size_t>(state.range(0)));
    // The 16 spare bytes leave room for the extra block an EVP update may write beyond its input
    // length.
    std::string output(input.size() + 16, '\0');
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
    for (auto _ : state) {
        int written = 0;
        int finalWritten = 0;
        // The cipher is bound first without a key, because the length must be set before the key
        // is read: RC4 expects 16 bytes by default, and kKey has nine.
        EVP_EncryptInit_ex2(context, cipher, nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(key.size()));
        EVP_EncryptInit_ex2(context, nullptr, keyBytes, nullptr, nullptr);
        // Without padding the output is as long as the input. DES-ECB then needs whole blocks of 8
        // bytes, which 64, 4096 and 1048576 all are, so the final call adds nothing.
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, reinterpret_cast<unsigned char*>(output.data()), &written,
                          reinterpret_cast<const unsigned char*>(input.data()),
                          static_cast<int>(input.size()));
        EVP_EncryptFinal_ex(context, reinterpret_cast<unsigned char*>(output.data()) + written,
                            &finalWritten);
        benchmark::DoNotOptimize(output.data());
    }
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OpenSslRc4(benchmark::State& state) {
    EvpBenchmark(state, "RC4", kKey);
}

void BM_OpenSslDesEcb(benchmark::State& state) {
    // DES takes a key of exactly 8 bytes, which the nine of kKey would not fit.
    EvpBenchmark(state, "DES-ECB", "12345678");
}

BENCHMARK(BM_PayloadCipherStream)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_OpenSslRc4)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_PayloadCipherBlock)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_OpenSslDesEcb)->Arg(64)->Arg(4096)->Arg(1 << 20);

}  // namespace
