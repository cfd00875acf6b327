// The PC1-128 cipher of firmware images and the upgrade key setting.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "core/upgrade/pc1.h"
#include "core/upgrade/upgrade_key.h"

using namespace vyr;

namespace {

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Copies the bytes into a zero-filled key; the hex strings used here have 32 digits, so they fill
// the 16 key bytes exactly.
Pc1Key KeyOf(const QByteArray& bytes) {
    Pc1Key k{};
    std::copy(bytes.begin(), bytes.end(), k.begin());
    return k;
}

// Each call sets up a fresh state from the key, so its output depends only on the key and the
// data; the copy of data is changed in place and returned.
QByteArray Crypt(const Pc1Key& key, QByteArray data) {
    Pc1State st;
    Pc1SetKey(st, key);
    Pc1CryptBuffer(st, reinterpret_cast<uint8_t*>(data.data()), static_cast<int>(data.size()));
    return data;
}

// Same as Crypt, but runs the deciphering direction from a fresh state.
QByteArray Decrypt(const Pc1Key& key, QByteArray data) {
    Pc1State st;
    Pc1SetKey(st, key);
    Pc1DecryptBuffer(st, reinterpret_cast<uint8_t*>(data.data()), static_cast<int>(data.size()));
    return data;
}

struct KnownAnswer {
    const char* name;
    const char* key;
    QByteArray plain;
    const char* cipher;
};

// Expected bytes were worked out by a separate implementation of the same steps (16-bit words,
// eight rounds, output byte fed back into all 16 key bytes).
const KnownAnswer KnownAnswers[] = {
    {"DefaultKeyZeros", "5D27E1600B9A427CC318D56F2E84A971", QByteArray(16, '\0'), "b26eb1fb1374a44a533eb66065fe051a"},
    {"DefaultKeyText", "5D27E1600B9A427CC318D56F2E84A971", "firmware.bin", "d47424b6c0776e2680f27d27"},
    {"ZeroKeyZeros", "00000000000000000000000000000000", QByteArray(16, '\0'), "6478521a2621ab9906ea4953bb4539e0"},
    {"CountingKey", "000102030405060708090A0B0C0D0E0F", Hex("000102030405060708090A0B0C0D0E0F"),
     "244949bf07975641a8adfb14b74ea9ea"},
};

class Pc1KnownAnswer : public testing::TestWithParam<KnownAnswer> {};

TEST_P(Pc1KnownAnswer, EnciphersAndDeciphers) {
    const KnownAnswer& c = GetParam();
    const Pc1Key key = KeyOf(Hex(c.key));
    // Each row is checked both ways: enciphering the plain bytes gives the hex, and deciphering
    // the hex gives the plain bytes back. For example, "firmware.bin" is 12 bytes and its cipher
    // is 24 hex digits.
    EXPECT_EQ(Crypt(key, c.plain).toHex(), QByteArray(c.cipher));
    EXPECT_EQ(Decrypt(key, Hex(c.cipher)), c.plain);
}

INSTANTIATE_TEST_SUITE_P(Pc1, Pc1KnownAnswer, testing::ValuesIn(KnownAnswers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pc1, BufferIsByteAfterByte) {
    // The 34-byte text is below the 1024-byte table threshold, so this checks the short path
    // against one state stepped a byte at a time.
    const QByteArray data = "The image is one continuous stream";
    Pc1State st;
    Pc1SetKey(st, DefaultUpgradeKey);
    QByteArray bytewise;
    for (char c : data)
        bytewise.append(static_cast<char>(Pc1CryptByte(st, static_cast<uint8_t>(c))));
    EXPECT_EQ(Crypt(DefaultUpgradeKey, data), bytewise);
}

// Buffers of 1024 bytes or more are worked through a table per buffer; shorter ones byte by byte.
// Both must give the bytes and the state (working key, S, X) of Pc1CryptByte / Pc1DecryptByte, also
// when the state has run before the buffer starts.
struct LongBuffer {
    const char* name;
    int length;
    int bytesBefore; // bytes run through the state before the buffer
    bool decipher;
};

// Lengths sit on both sides of 1024, and a nonzero bytesBefore starts the buffer from a state that
// has already moved on.
const LongBuffer LongBuffers[] = {
    {"ShortestByteByByte", 1023, 0, false}, {"ShortestTable", 1024, 0, false},     {"TableAfterBytes", 1025, 3, false},
    {"TableLong", 70000, 17, false},        {"DecipherByteByByte", 1023, 0, true}, {"DecipherTable", 1024, 0, true},
    {"DecipherAfterBytes", 5000, 5, true},  {"DecipherLong", 70000, 1, true},
};

class Pc1LongBuffer : public testing::TestWithParam<LongBuffer> {};

TEST_P(Pc1LongBuffer, SameBytesAndStateAsByteAfterByte) {
    const LongBuffer& c = GetParam();
    QByteArray data(c.length, '\0');
    for (int i = 0; i < c.length; ++i)
        data[i] = static_cast<char>(i * 131 + (i >> 8) * 7);
    Pc1State bytewise;
    Pc1SetKey(bytewise, KeyOf(Hex("000102030405060708090A0B0C0D0E0F")));
    // Priming always uses the enciphering step, even for decipher rows, because only a moved-on
    // state is wanted.
    for (int i = 0; i < c.bytesBefore; ++i)
        Pc1CryptByte(bytewise, static_cast<uint8_t>(i));
    // The buffer path starts from a copy of the primed state, and the byte path goes on with the
    // original, so both begin from the same place.
    Pc1State whole = bytewise;
    QByteArray expected = data;
    for (char& b : expected)
        b = static_cast<char>(c.decipher ? Pc1DecryptByte(bytewise, static_cast<uint8_t>(b))
                                         : Pc1CryptByte(bytewise, static_cast<uint8_t>(b)));
    auto* bytes = reinterpret_cast<uint8_t*>(data.data());
    if (c.decipher)
        Pc1DecryptBuffer(whole, bytes, c.length);
    else
        Pc1CryptBuffer(whole, bytes, c.length);
    EXPECT_EQ(data, expected);
    // Equal bytes are not enough: the later state must match too, or a stream cut into several
    // buffers would go wrong after the first buffer.
    EXPECT_EQ(whole.K, bytewise.K);
    EXPECT_EQ(whole.S, bytewise.S);
    EXPECT_EQ(whole.X, bytewise.X);
}

INSTANTIATE_TEST_SUITE_P(Pc1, Pc1LongBuffer, testing::ValuesIn(LongBuffers),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Pc1, LongBufferKnownAnswer) {
    // The last 16 bytes of 4096 zero bytes enciphered with the default key, worked out byte by byte.
    const QByteArray ks = Crypt(DefaultUpgradeKey, QByteArray(4096, '\0'));
    EXPECT_EQ(ks.right(16).toHex(), QByteArray("9519bc418e0be30807f4e06114dc724f"));
    // Deciphering all 4096 output bytes must also give the zeros back through the table path.
    EXPECT_EQ(Decrypt(DefaultUpgradeKey, ks), QByteArray(4096, '\0'));
}

TEST(Pc1, LengthZeroOrLessChangesNeitherBufferNorState) {
    for (int length : {0, -1}) {
        Pc1State st;
        Pc1SetKey(st, DefaultUpgradeKey);
        uint8_t one = 0x42;
        // One byte is run first so the state is no longer the fresh key state, and any unwanted
        // reset would show.
        Pc1CryptByte(st, one);
        const Pc1State before = st;
        uint8_t buffer[4] = {1, 2, 3, 4};
        Pc1CryptBuffer(st, buffer, length);
        EXPECT_EQ(buffer[0], 1);
        EXPECT_EQ(buffer[3], 4);
        EXPECT_EQ(st.K, before.K);
        EXPECT_EQ(st.S, before.S);
        EXPECT_EQ(st.X, before.X);
    }
}

TEST(Pc1, OneChangedInputByteChangesThatByteAndTheLaterKeystream) {
    QByteArray a(64, '\x11');
    QByteArray b = a;
    b[10] = '\x12';
    const QByteArray ca = Crypt(DefaultUpgradeKey, a);
    const QByteArray cb = Crypt(DefaultUpgradeKey, b);
    // The first ten outputs match because input and state are the same up to that point. More than
    // 40 of the 53 later bytes must differ, which shows the feedback carried the change onward.
    EXPECT_EQ(ca.left(10), cb.left(10));
    EXPECT_NE(ca[10], cb[10]);
    // Same input bytes after position 10, so any difference is the keystream's.
    int differing = 0;
    for (int i = 11; i < 64; ++i)
        differing += ca[i] != cb[i];
    EXPECT_GT(differing, 40);
}

TEST(Pc1, EncipheringTwiceGivesBackOnlyTheFirstByte) {
    const QByteArray plain = "0123456789abcdef";
    // From a fresh state, the first keystream byte depends on the key alone, so two passes cancel
    // at byte 0. After that, each pass feeds back a different byte and the two keystreams part.
    const QByteArray twice = Crypt(DefaultUpgradeKey, Crypt(DefaultUpgradeKey, plain));
    EXPECT_EQ(twice[0], plain[0]);
    EXPECT_NE(twice.mid(1), plain.mid(1));
}

TEST(Pc1, ZeroKeyYieldsANonConstantKeystream) {
    const QByteArray ks = Crypt(Pc1Key{}, QByteArray(256, '\0'));
    QSet<char> distinct(ks.begin(), ks.end());
    EXPECT_GT(distinct.size(), 100);
}

TEST(Pc1, DecipheringFeedsBackTheInputByte) {
    QByteArray data;
    // 10000 bytes take the table path in both directions.
    for (int i = 0; i < 10000; ++i)
        data.append(static_cast<char>(i * 7 + 3));
    const QByteArray enciphered = Crypt(DefaultUpgradeKey, data);
    EXPECT_EQ(Decrypt(DefaultUpgradeKey, enciphered), data);
    // Running the enciphering generator again does not undo it: the feedback differs.
    EXPECT_NE(Crypt(DefaultUpgradeKey, enciphered), data);
}

// --- the upgrade key setting ---

struct KeyText {
    const char* name;
    QByteArray text;
    bool valid;
    const char* key; // when valid
};

// Accepted texts are 32 hex digits in either case, optionally in space-separated pairs and with a
// trailing line end. Colons, 31 or 33 digits and a non-hex digit are refused. The key column is
// compared through Hex, so its case does not matter.
const KeyText KeyTexts[] = {
    {"UpperCase", "5D27E1600B9A427CC318D56F2E84A971", true, "5D27E1600B9A427CC318D56F2E84A971"},
    {"LowerCaseWithLineEnd", "00112233445566778899aabbccddeeff\n", true, "00112233445566778899AABBCCDDEEFF"},
    {"PairsWithSpaces", "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF\r\n", true,
     "00112233445566778899AABBCCDDEEFF"},
    {"Empty", "", false, nullptr},
    {"ThirtyOneDigits", "5D27E1600B9A427CC318D56F2E84A97", false, nullptr},
    {"ThirtyThreeDigits", "5D27E1600B9A427CC318D56F2E84A9710", false, nullptr},
    {"NotHex", "5D27E1600B9A427CC318D56F2E84A97G", false, nullptr},
    {"ColonSeparated", "5D:27:E1:60:0B:9A:42:7C:C3:18:D5:6F:2E:84:A9:71", false, nullptr},
};

class UpgradeKeyText : public testing::TestWithParam<KeyText> {};

TEST_P(UpgradeKeyText, ParsesOrRefuses) {
    const KeyText& c = GetParam();
    if (c.valid)
        EXPECT_EQ(ParseUpgradeKeyText(c.text), KeyOf(Hex(c.key)));
    else
        EXPECT_THROW(ParseUpgradeKeyText(c.text), UpgradeKeyError);
}

INSTANTIATE_TEST_SUITE_P(UpgradeKey, UpgradeKeyText, testing::ValuesIn(KeyTexts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpgradeKey, DefaultIsTheDocumentedKey) {
    EXPECT_EQ(DefaultUpgradeKey, KeyOf(Hex("5D27E1600B9A427CC318D56F2E84A971")));
}

TEST(UpgradeKey, FromTheSettingsFolderOrTheDefault) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // An empty folder has no upgrade.key, and that gives the default key rather than an error.
    EXPECT_EQ(LoadUpgradeKey(dir.path()), DefaultUpgradeKey);

    QFile file(QDir(dir.path()).filePath("upgrade.key"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("000102030405060708090a0b0c0d0e0f\n");
    file.close();
    EXPECT_EQ(LoadUpgradeKey(dir.path()), KeyOf(Hex("000102030405060708090A0B0C0D0E0F")));

    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a key\n");
    file.close();
    try {
        LoadUpgradeKey(dir.path());
        FAIL() << "a malformed key file must be refused";
    } catch (const UpgradeKeyError& e) {
        // The error text must name the file so the bad setting can be found.
        EXPECT_NE(std::string(e.what()).find("upgrade.key"), std::string::npos) << e.what();
    }
}

TEST(UpgradeKey, UnreadableFileIsAClearError) {
    // A named file that cannot be read throws, unlike a folder without the file, which falls back
    // to the default key.
    EXPECT_THROW(LoadUpgradeKeyFile("/nonexistent/upgrade.key"), UpgradeKeyError);
}

} // namespace
