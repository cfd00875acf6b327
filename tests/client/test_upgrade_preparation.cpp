// One upgrade's preparation: the target's addresses, the image through the regular-file reader, the
// key, and the form asked of the module with one search. Refusals come with the text vyrctl prints,
// and nothing is sent for them.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../row_name.h"
#include "client/upgrade_preparation.h"
#include "core/protocol/config_frame.h"
#include "core/protocol/search_reply.h"
#include "net/fake_clock.h"
#include "net/fake_transport.h"
#include "net/upgrade_mode_probe.h"

namespace vyr::test {
namespace {

using namespace std::chrono_literals;
using Kind = UpgradeRefusal::Kind;

// This computer in the tests: 10.77.1.1/24 and 192.168.5.1/16.
const std::vector<LocalIpv4> Interfaces = {{0x0A4D0101, 0xFFFFFF00}, {0xC0A80501, 0xFFFF0000}};

class UpgradePreparationTest : public ::testing::Test {
protected:
    UpgradePreparationTest() {
        EXPECT_TRUE(dir.isValid());
        write("firmware.bin", QByteArray(1000, 'x'));
        write("empty.bin", QByteArray());
        write("bad.key", "not a key\n");
        EXPECT_TRUE(QDir(dir.path()).mkdir("folder.bin"));
        EXPECT_EQ(::mkfifo(QFile::encodeName(path("fifo.bin")).constData(), 0600), 0);
        sized("limit.bin", UpgradeImageMaxBytes);
        sized("big.bin", UpgradeImageMaxBytes + 1);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    void write(const QString& name, const QByteArray& bytes) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A sparse file of that size: nothing is written but its length.
    void sized(const QString& name, qint64 size) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
    }
    // The fixture's folder in a text: "@/" stands for it.
    QString expand(const char* text) const {
        return QString::fromUtf8(text).replace(QStringLiteral("@/"), dir.path() + QLatin1Char('/'));
    }

    QTemporaryDir dir;
};

struct PrepareCase {
    const char* name;
    const char* ip;
    const char* mac;
    const char* image; // "@/name" in the fixture's folder
    const char* keyFile;
    std::optional<Kind> refused;
    const char* text; // the refusal's text, or the prepared target's ip / typedIp / mac
    int code = ResultUsage;
};
VYR_PRINT_ROW_BY_NAME(PrepareCase)

class PrepareUpgradeCases : public UpgradePreparationTest, public testing::WithParamInterface<PrepareCase> {};

TEST_P(PrepareUpgradeCases, RefusedWithItsTextOrPrepared) {
    const PrepareCase& c = GetParam();
    UpgradeRequest request;
    request.ip = c.ip;
    request.mac = c.mac;
    request.imagePath = expand(c.image);
    request.key = {expand(c.keyFile), dir.path()};
    request.interfaces = Interfaces;
    request.plain = false;
    const auto prepared = PrepareUpgrade(request);
    if (c.refused) {
        ASSERT_TRUE(std::holds_alternative<UpgradeRefusal>(prepared));
        const UpgradeRefusal& refusal = std::get<UpgradeRefusal>(prepared);
        EXPECT_EQ(refusal.kind, *c.refused);
        EXPECT_EQ(refusal.text.toStdString(), expand(c.text).toStdString());
        EXPECT_EQ(refusal.code, c.code);
        return;
    }
    ASSERT_TRUE(std::holds_alternative<PreparedUpgrade>(prepared))
        << std::get<UpgradeRefusal>(prepared).text.toStdString();
    const PreparedUpgrade& upgrade = std::get<PreparedUpgrade>(prepared);
    EXPECT_EQ(upgrade.target.ip + " / " + upgrade.target.typedIp + " / " + upgrade.target.mac, QByteArray(c.text));
    EXPECT_EQ(upgrade.files.image.size(), QFile(expand(c.image)).size());
    EXPECT_FALSE(upgrade.form.plain);
    EXPECT_EQ(upgrade.form.source, QStringLiteral("--cipher"));
}

const PrepareCase PrepareCases[] = {
    {"Prepared", "10.77.1.11", "02 77 01 01 00 00", "@/firmware.bin", "", std::nullopt,
     "10.77.1.11 / 10.77.1.11 / 02 77 01 01 00 00"},
    {"MacWithColonsAndLeadingZeros", "10.77.001.011", "02:77:01:01:00:0a", "@/firmware.bin", "", std::nullopt,
     "10.77.1.11 / 10.77.001.011 / 02 77 01 01 00 0A"},
    {"InsideASlash16", "192.168.77.3", "027701010000", "@/firmware.bin", "", std::nullopt,
     "192.168.77.3 / 192.168.77.3 / 02 77 01 01 00 00"},
    // The description's edge case: an image of 0 bytes is one empty final block.
    {"EmptyImage", "10.77.1.11", "02 77 01 01 00 00", "@/empty.bin", "", std::nullopt,
     "10.77.1.11 / 10.77.1.11 / 02 77 01 01 00 00"},
    {"ImageAtTheLimit", "10.77.1.11", "02 77 01 01 00 00", "@/limit.bin", "", std::nullopt,
     "10.77.1.11 / 10.77.1.11 / 02 77 01 01 00 00"},
    {"NoMac", "10.77.1.11", "", "@/firmware.bin", "", Kind::NoTarget, "the module's IP and MAC are both needed"},
    {"NoIp", "", "02 77 01 01 00 00", "", "", Kind::NoTarget, "the module's IP and MAC are both needed"},
    {"NoImageNamedComesBeforeTheAddress", "192.168.9.9.9", "02 77 01 01 00 00", "", "", Kind::NoImageName,
     "no firmware image named"},
    {"NotAMac", "10.77.1.11", "02 77 01 01 00", "@/firmware.bin", "", Kind::BadMac,
     "'02 77 01 01 00' is not a MAC (00 11 22 33 44 55, 001122334455 or 00:11:22:33:44:55)"},
    {"ThreeNumbers", "10.77.1", "02 77 01 01 00 00", "@/firmware.bin", "", Kind::BadIp,
     "'10.77.1' is not a dotted IPv4 address of four numbers"},
    {"NotDecimal", "10.77.1.x", "02 77 01 01 00 00", "@/firmware.bin", "", Kind::BadIp,
     "'10.77.1.x' has a part that is not a decimal number"},
    {"NumberAbove255", "10.77.1.267", "02 77 01 01 00 00", "@/firmware.bin", "", Kind::IpAbove255,
     "'10.77.1.267' has a number above 255"},
    {"NoAddress", "0.0.0.0", "02 77 01 01 00 00", "@/firmware.bin", "", Kind::BadIp,
     "the address 0.0.0.0 cannot be offered to a boot loader"},
    {"OtherSubnet", "10.77.2.7", "02 77 01 01 00 00", "@/firmware.bin", "", Kind::OtherSubnet,
     "10.77.2.7 is not in the subnet of any interface of this computer"},
    // The original's test compared the third numbers as text: 10.0.1.5 beside 192.168.1.20 passed.
    {"SameThirdNumberOtherNetwork", "10.0.1.5", "02 77 01 01 00 00", "@/firmware.bin", "", Kind::OtherSubnet,
     "10.0.1.5 is not in the subnet of any interface of this computer"},
    {"ImageMissing", "10.77.1.11", "02 77 01 01 00 00", "@/missing.bin", "", Kind::ImageMissing,
     "the firmware image @/missing.bin does not exist"},
    {"ImageIsAFolder", "10.77.1.11", "02 77 01 01 00 00", "@/folder.bin", "", Kind::ImageNotAFile,
     "the firmware image @/folder.bin is a folder, not a file"},
    {"ImageIsAFifo", "10.77.1.11", "02 77 01 01 00 00", "@/fifo.bin", "", Kind::ImageNotAFile,
     "the firmware image @/fifo.bin is a FIFO (named pipe), not a file"},
    {"ImageIsADevice", "10.77.1.11", "02 77 01 01 00 00", "/dev/zero", "", Kind::ImageNotAFile,
     "the firmware image /dev/zero is a device, not a file"},
    {"ImageTooLarge", "10.77.1.11", "02 77 01 01 00 00", "@/big.bin", "", Kind::ImageTooLarge,
     "the image @/big.bin has 33553920 bytes; block numbers allow at most 33553919 bytes"},
    {"KeyFileNotAKey", "10.77.1.11", "02 77 01 01 00 00", "@/firmware.bin", "@/bad.key", Kind::KeyUnreadable,
     "@/bad.key: the upgrade key holds a character that is no hex digit"},
};

INSTANTIATE_TEST_SUITE_P(UpgradePreparation, PrepareUpgradeCases, testing::ValuesIn(PrepareCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The form: forced, or from the module's own search replies, heard through one search.
struct FormCase {
    const char* name;
    std::optional<bool> forced;
    // Replies heard: flag 17 of each, and whether it came from another address than it carries.
    std::vector<std::pair<int, bool>> replies;
    bool searched;
    std::optional<Kind> refused;
    const char* text; // the refusal's text, or "plain|enciphered from <source>"
    int code = ResultUsage;
};
VYR_PRINT_ROW_BY_NAME(FormCase)

class UpgradeFormCases : public UpgradePreparationTest, public testing::WithParamInterface<FormCase> {};

TEST_P(UpgradeFormCases, DecidedByOneSearch) {
    const FormCase& c = GetParam();
    FakeTransport search;
    search.bind(1901);
    UpgradePreparation preparation;
    auto clock = std::make_unique<FakeClock>();
    FakeClock* time = clock.get();
    preparation.modeProbe().setClock(std::move(clock));
    std::optional<PreparedUpgrade> prepared;
    std::optional<UpgradeRefusal> refused;
    int ends = 0;
    QObject::connect(&preparation, &UpgradePreparation::prepared, [&](const PreparedUpgrade& p) {
        prepared = p;
        ++ends;
    });
    QObject::connect(&preparation, &UpgradePreparation::refused, [&](const UpgradeRefusal& r) {
        refused = r;
        ++ends;
    });
    UpgradeRequest request;
    request.ip = "10.77.1.11";
    request.mac = "02 77 01 01 00 00";
    request.imagePath = path("firmware.bin");
    request.plain = c.forced;
    request.interfaces = Interfaces;
    preparation.start(request, &search, 1901, 1500);

    const QList<SentDatagram> sent = search.takeSent();
    ASSERT_EQ(sent.size(), c.searched ? 1 : 0);
    if (c.searched) {
        EXPECT_EQ(sent[0].bytes, SearchFrame());
        EXPECT_EQ(sent[0].port, 1901);
        EXPECT_TRUE(preparation.isRunning());
        for (const auto& [flag17, forged] : c.replies)
            search.deliver(MakeSearchReply("10.77.1.11", "02 77 01 01 00 00", "M", 2002, uint8_t(flag17)),
                           vyr::HostAddress(forged ? QStringLiteral("10.77.1.66") : QStringLiteral("10.77.1.11")));
        EXPECT_EQ(ends, 0); // the search listens all its time, so a disagreeing reply is heard too
        time->advance(1500ms);
    }
    ASSERT_EQ(ends, 1);
    EXPECT_FALSE(preparation.isRunning());
    if (c.refused) {
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->kind, *c.refused);
        EXPECT_EQ(refused->text.toStdString(), std::string(c.text));
        EXPECT_EQ(refused->code, c.code);
        return;
    }
    ASSERT_TRUE(prepared);
    EXPECT_EQ(
        QStringLiteral("%1 from %2")
            .arg(prepared->form.plain ? QStringLiteral("plain") : QStringLiteral("enciphered"), prepared->form.source),
        QString::fromUtf8(c.text));
    // What the exchange is started with.
    const UpgradeStartInput input = prepared->startInput(UpgradePorts{});
    EXPECT_EQ(input.targetIp, QByteArray("10.77.1.11"));
    EXPECT_EQ(input.targetMac, QByteArray("02 77 01 01 00 00"));
    EXPECT_EQ(input.serverAddress, 0x0A4D0101u);
    EXPECT_EQ(input.image, QByteArray(1000, 'x'));
    EXPECT_EQ(input.plainImage, prepared->form.plain);
}

const FormCase FormCases[] = {
    {"ForcedPlainAsksNobody", true, {}, false, std::nullopt, "plain from --plain"},
    {"ForcedCipherAsksNobody", false, {}, false, std::nullopt, "enciphered from --cipher"},
    {"Flags00Enciphered",
     std::nullopt,
     {{0, false}},
     true,
     std::nullopt,
     "enciphered from upgrade flags of 10.77.1.11"},
    {"Flag17Plain", std::nullopt, {{1, false}}, true, std::nullopt, "plain from upgrade flags of 10.77.1.11"},
    {"NoReply",
     std::nullopt,
     {},
     true,
     Kind::NoReply,
     "it did not answer the search from its own address, so it is unknown whether it takes the image enciphered; "
     "nothing was sent",
     ResultNoReply},
    {"OnlyAReplyFromAnotherAddress",
     std::nullopt,
     {{1, true}},
     true,
     Kind::NoReply,
     "it did not answer the search from its own address (1 reply(ies) for it came from another address than the one "
     "they carry and were ignored), so it is unknown whether it takes the image enciphered; nothing was sent",
     ResultNoReply},
    {"RepliesDisagree",
     std::nullopt,
     {{0, false}, {1, false}},
     true,
     Kind::Disputed,
     "its search replies disagree on whether the image goes enciphered; nothing was sent",
     ResultModuleError},
};

INSTANTIATE_TEST_SUITE_P(UpgradePreparation, UpgradeFormCases, testing::ValuesIn(FormCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A request refused by its checks sends nothing, not even the search; without an endpoint on the
// search port the form cannot be asked and nothing is sent either.
TEST_F(UpgradePreparationTest, RefusedBeforeAnythingIsSent) {
    FakeTransport search;
    search.bind(1901);
    UpgradePreparation preparation;
    QList<Kind> refused;
    QObject::connect(&preparation, &UpgradePreparation::refused,
                     [&](const UpgradeRefusal& r) { refused.append(r.kind); });
    QObject::connect(&preparation, &UpgradePreparation::prepared, [&] { refused.append(Kind::NoTarget); });
    const auto start = [&](const char* ip, const QString& image, DatagramTransport* transport) {
        UpgradeRequest request;
        request.ip = ip;
        request.mac = "02 77 01 01 00 00";
        request.imagePath = image;
        request.interfaces = Interfaces;
        preparation.start(request, transport, 1901, 1500);
    };
    start("10.77.2.7", path("firmware.bin"), &search);
    start("10.77.1.11", path("fifo.bin"), &search);
    start("10.77.1.11", path("big.bin"), &search);
    FakeTransport unbound;
    start("10.77.1.11", path("firmware.bin"), &unbound);
    start("10.77.1.11", path("firmware.bin"), nullptr);
    EXPECT_EQ(refused, (QList<Kind>{Kind::OtherSubnet, Kind::ImageNotAFile, Kind::ImageTooLarge, Kind::SearchNotSent,
                                    Kind::SearchNotSent}));
    EXPECT_TRUE(search.sent.isEmpty());
    EXPECT_TRUE(unbound.sent.isEmpty());
    EXPECT_FALSE(preparation.isRunning());
}

// A send error of the search ends the preparation at once, refused with the error.
TEST_F(UpgradePreparationTest, SearchThatCannotBeSent) {
    FakeTransport search;
    search.bind(1901);
    search.sendError = QStringLiteral("Network is unreachable");
    UpgradePreparation preparation;
    std::optional<UpgradeRefusal> refused;
    QObject::connect(&preparation, &UpgradePreparation::refused, [&](const UpgradeRefusal& r) { refused = r; });
    UpgradeRequest request;
    request.ip = "10.77.1.11";
    request.mac = "02 77 01 01 00 00";
    request.imagePath = path("firmware.bin");
    request.interfaces = Interfaces;
    preparation.start(request, &search, 1901, 1500);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind, Kind::SearchNotSent);
    EXPECT_EQ(refused->text, QStringLiteral("the search could not be sent: Network is unreachable"));
    EXPECT_EQ(refused->code, ResultModuleError);
}

} // namespace
} // namespace vyr::test
