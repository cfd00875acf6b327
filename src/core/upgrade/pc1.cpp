#include "core/upgrade/pc1.h"

namespace vyr {

namespace {

constexpr uint16_t Pc1MulA = 20021; // 0x4E35
constexpr uint16_t Pc1MulB = 346;   // 0x015A

// One keystream byte from the state; advances S and X but leaves K for the caller's feedback.
uint8_t Pc1KeystreamByte(Pc1State& st) {
    uint16_t inter = 0;
    uint16_t prev = 0;
    for (int i = 0; i < 8; ++i) {
        const uint16_t w = static_cast<uint16_t>(st.K[2 * i] << 8 | st.K[2 * i + 1]);
        const uint16_t x = prev ^ w;
        const uint16_t d = static_cast<uint16_t>(st.S + (st.X + i) * Pc1MulA + Pc1MulB * x);
        st.S = static_cast<uint16_t>(Pc1MulB * x);
        const uint16_t a = static_cast<uint16_t>(Pc1MulA * x + 1);
        st.X = d;
        prev = a;
        inter = inter ^ a ^ d;
    }
    return static_cast<uint8_t>((inter >> 8) ^ (inter & 0xFF));
}

void Pc1Feedback(Pc1State& st, uint8_t b) {
    for (auto& k : st.K)
        k ^= b;
}

} // namespace

void Pc1SetKey(Pc1State& state, const Pc1Key& key) {
    state.K = key;
    state.S = 0;
    state.X = 0;
}

uint8_t Pc1CryptByte(Pc1State& state, uint8_t c) {
    const uint8_t out = c ^ Pc1KeystreamByte(state);
    Pc1Feedback(state, out);
    return out;
}

void Pc1CryptBuffer(Pc1State& state, uint8_t* buffer, int length) {
    for (int i = 0; i < length; ++i)
        buffer[i] = Pc1CryptByte(state, buffer[i]);
}

uint8_t Pc1DecryptByte(Pc1State& state, uint8_t c) {
    const uint8_t out = c ^ Pc1KeystreamByte(state);
    Pc1Feedback(state, c);
    return out;
}

void Pc1DecryptBuffer(Pc1State& state, uint8_t* buffer, int length) {
    for (int i = 0; i < length; ++i)
        buffer[i] = Pc1DecryptByte(state, buffer[i]);
}

} // namespace vyr
