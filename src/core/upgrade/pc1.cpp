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

// The same keystream for a whole buffer, in a form that does most of the work once per buffer.
//
// Every fed-back byte goes into all 16 key bytes, so the working key is always the key at the start
// of the buffer with one byte m XORed into each byte. The words x_i of a byte's eight rounds (and
// a_i = A x_i + 1) depend on that key and m only, not on S and X: they are worked out once for each
// of the 256 values of m. What is left per byte is affine in S and X (all mod 2^16):
//   d_0 = S + A X + B x_0,   d_i = A d_(i-1) + (B x_(i-1) + i A + B x_i) = A^i d_0 + C_i(m),
// so the eight d_i follow from d_0 by independent multiplications instead of a chain of them. After
// the byte, S = B x_7 and X = d_7, as in Pc1KeystreamByte.
constexpr int Pc1TableFrom = 1024; // shorter buffers go byte by byte: the table costs about as much

enum class Pc1Feed { Output, Input };

struct Pc1Row {
    std::array<uint16_t, 8> c{}; // C_i(m), with B x_0 added to C_0 (d_0 = S + A X + c[0] and d_i = A^i d_0 + c[i])
    uint16_t xorA = 0;           // a_0 ^ ... ^ a_7
    uint16_t nextS = 0;          // B x_7
};

constexpr uint16_t Mul(uint32_t a, uint32_t b) {
    return static_cast<uint16_t>(a * b);
}

void Pc1TableBuffer(Pc1State& st, uint8_t* buffer, int length, Pc1Feed feed) {
    std::array<uint16_t, 8> words{};
    for (int i = 0; i < 8; ++i)
        words[i] = static_cast<uint16_t>(st.K[2 * i] << 8 | st.K[2 * i + 1]);
    std::array<uint16_t, 8> powers{}; // A^i
    powers[0] = 1;
    for (int i = 1; i < 8; ++i)
        powers[i] = Mul(powers[i - 1], Pc1MulA);
    std::array<Pc1Row, 256> rows;
    for (uint32_t m = 0; m < 256; ++m) {
        Pc1Row& row = rows[m];
        const uint16_t mm = static_cast<uint16_t>(m << 8 | m);
        uint16_t prev = 0;
        uint16_t prevBx = 0;
        uint16_t sum = 0; // C_i without the d_0 term
        for (int i = 0; i < 8; ++i) {
            const uint16_t x = prev ^ words[i] ^ mm;
            const uint16_t bx = Mul(Pc1MulB, x);
            sum = i == 0 ? bx : static_cast<uint16_t>(Mul(Pc1MulA, sum) + prevBx + Mul(i, Pc1MulA) + bx);
            row.c[i] = sum;
            prev = static_cast<uint16_t>(Mul(Pc1MulA, x) + 1);
            row.xorA ^= prev;
            prevBx = bx;
        }
        row.nextS = prevBx;
    }
    // d_0 = S + A X + c[0]; d_i = A^i d_0 + (c[i] - A^i c[0]) since c[0] is already inside d_0.
    for (Pc1Row& row : rows)
        for (int i = 7; i >= 1; --i)
            row.c[i] = static_cast<uint16_t>(row.c[i] - Mul(powers[i], row.c[0]));

    uint16_t s = st.S;
    uint16_t x = st.X;
    uint8_t m = 0;
    for (int n = 0; n < length; ++n) {
        const Pc1Row& row = rows[m];
        const uint16_t d0 = static_cast<uint16_t>(s + Mul(Pc1MulA, x) + row.c[0]);
        uint16_t inter = row.xorA ^ d0;
        uint16_t d = d0;
        for (int i = 1; i < 8; ++i) {
            d = static_cast<uint16_t>(Mul(powers[i], d0) + row.c[i]);
            inter ^= d;
        }
        s = row.nextS;
        x = d;
        const uint8_t in = buffer[n];
        const uint8_t out = in ^ static_cast<uint8_t>((inter >> 8) ^ (inter & 0xFF));
        buffer[n] = out;
        m ^= feed == Pc1Feed::Output ? out : in;
    }
    for (auto& k : st.K)
        k ^= m;
    st.S = s;
    st.X = x;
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
    if (length >= Pc1TableFrom) {
        Pc1TableBuffer(state, buffer, length, Pc1Feed::Output);
        return;
    }
    for (int i = 0; i < length; ++i)
        buffer[i] = Pc1CryptByte(state, buffer[i]);
}

uint8_t Pc1DecryptByte(Pc1State& state, uint8_t c) {
    const uint8_t out = c ^ Pc1KeystreamByte(state);
    Pc1Feedback(state, c);
    return out;
}

void Pc1DecryptBuffer(Pc1State& state, uint8_t* buffer, int length) {
    if (length >= Pc1TableFrom) {
        Pc1TableBuffer(state, buffer, length, Pc1Feed::Input);
        return;
    }
    for (int i = 0; i < length; ++i)
        buffer[i] = Pc1DecryptByte(state, buffer[i]);
}

} // namespace vyr
