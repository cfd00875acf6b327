#pragma once
#include <array>
#include <cstdint>

namespace vyr {

// The published PC1 stream cipher with a 128-bit key (PC1-128): a generator of 16-bit words driven
// by a working copy of the key that is changed after every byte by feeding back a byte.
//
// The state is an object rather than one instance for the whole program, so that the simulator can
// run several boot loaders in one process; the upgrade exchange owns one.

using Pc1Key = std::array<uint8_t, 16>;

struct Pc1State {
    Pc1Key K{}; // working key, changed by the feedback after every byte
    uint16_t S = 0;
    uint16_t X = 0;
};

// Copies the key into K and sets S and X to 0; the only way to reset the state.
void Pc1SetKey(Pc1State& state, const Pc1Key& key);

// Enciphers one byte: out = c XOR keystream; the output byte is fed back into the working key.
uint8_t Pc1CryptByte(Pc1State& state, uint8_t c);

// Replaces each of the first `length` bytes, first to last, with Pc1CryptByte of it. A length of 0
// or less changes nothing (neither the buffer nor the state).
void Pc1CryptBuffer(Pc1State& state, uint8_t* buffer, int length);

// The inverse, as a module's boot loader runs it: the same generator, but the input byte (the
// enciphered byte) is fed back, so Pc1DecryptBuffer after Pc1CryptBuffer with the same key gives
// back the plain bytes.
uint8_t Pc1DecryptByte(Pc1State& state, uint8_t c);
void Pc1DecryptBuffer(Pc1State& state, uint8_t* buffer, int length);

} // namespace vyr
