// Every reader of outside input, fed a few thousand mutated versions of a real sample: bytes flipped,
// inserted, deleted, repeated and cut off. No reader may crash, hang or give a different answer to
// the untouched sample afterwards (no state kept from a refused input). Run under the sanitizer build
// too, where a stray read or undefined arithmetic ends the test.
#include "CameraProbe.h"
#include "ConfigRanges.h"
#include "ConfigStore.h"
#include "DemoGrid.h"
#include "JsonDepth.h"
#include "JsonWriter.h"
#include "SiteSettings.h"
#include "SoftwareUpdate.h"
#include "grid/GridFile.h"
#include "names/NamesFile.h"
#include "names/NamesImport.h"
#include "names/NamesText.h"
#include "names/TabSeparated.h"
#include "socketio/SocketIoFrames.h"
#include "wsc/WscPayloads.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>

using namespace tolvane;

namespace {

// Mutated inputs fed to each reader on every run.
constexpr int kMutations = 3000;

// Gives an empty array when the file cannot be opened, so survivesMutations fails its non-empty
// check instead of testing nothing.
QByteArray fixture(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One mutation of `sample`, chosen by `rng`: the kinds of damage a hand edit, a truncated copy or a
// wrong file bring.
QByteArray mutate(const QByteArray &sample, std::mt19937 &rng)
{
    // Characters that carry syntax in the formats read here (JSON, XML, tab-separated rows, ffmpeg
    // text), plus NUL, number characters and bytes outside ASCII.
    static const char kSpecial[] = {'"', '{', '}', '[', ']', ',', ':', '<', '>', '/', '\\', '\t', '\n', '\r',
                                    '\0', '-', 'e', '9', '.', '\x80', '\xff', '\xc3', '&', ';'};
    QByteArray bytes = sample;
    // One to four edits, each applied to the result of the one before it.
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const auto size = bytes.size();
        // An empty array gives position 0, where an insert still works and the cut and the removal
        // change nothing.
        const auto at = size > 0 ? qsizetype(rng() % std::uint32_t(size)) : 0;
        switch (rng() % 6) {
        case 0:
            // Flips one random bit of the byte. The size check matters because an empty array has
            // no index to write.
            if (size > 0) bytes[at] = char(bytes[at] ^ char(1 << (rng() % 8)));
            break;
        case 1:
            bytes.insert(at, kSpecial[rng() % sizeof kSpecial]);
            break;
        case 2:
            // Removes 1 to 16 bytes; remove stops at the end of the array when fewer are left.
            bytes.remove(at, qsizetype(1 + rng() % 16));
            break;
        case 3:
            // Copies a run of up to 64 bytes from the position and inserts it one to four times in
            // front of itself, as a repeated paste would. The copy is taken before the insert, so
            // it holds the original bytes.
            bytes.insert(at, bytes.mid(at, qsizetype(1 + rng() % 64)).repeated(int(1 + rng() % 4)));
            break;
        case 4:
            // Cuts off everything from the position on, as a truncated copy would.
            bytes.truncate(at);
            break;
        default:
            // Overwrites one byte with a special character.
            if (size > 0) bytes[at] = kSpecial[rng() % sizeof kSpecial];
            break;
        }
    }
    return bytes;
}

// Feeds the mutations to `read`; `answer` of the untouched sample must be the same before and after.
void survivesMutations(const char *reader, const QByteArray &sample, const std::function<QString(const QByteArray &)> &answer)
{
    // Every failure raised inside carries the reader's name, including failures in the answer
    // callbacks.
    SCOPED_TRACE(reader);
    ASSERT_FALSE(sample.isEmpty());
    // The answer for the untouched sample is taken first, so state left behind by a refused input
    // would show in the final comparison.
    const QString before = answer(sample);
    // Fixed seed: each reader gets the same mutated inputs on every run, so a failing input can be
    // reproduced.
    std::mt19937 rng(20260214);
    const auto start = std::chrono::steady_clock::now();
    // Answers to mutated inputs are thrown away. Only a crash, a hang, a sanitizer report or an
    // expectation inside the callback fails here.
    for (int i = 0; i < kMutations; ++i) answer(mutate(sample, rng));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(answer(sample), before);
    // Not a speed check: a reader that loops on some input shows here instead of at the time-out.
    EXPECT_LT(seconds, 60.0);
    // The timing goes to the test log, to spot slow readers.
    std::printf("%s: %d mutated inputs in %.2f s\n", reader, kMutations, seconds);
}

// Error and names joined into one string, so a change in either shows in the comparison.
QString describe(const NamesImport &import)
{
    return import.error + "|" + import.names.join('\n');
}

} // namespace

// The sample is the demo grid written as JSON. An accepted input answers with the parsed grid
// written back, so any change in what the sample parses into shows.
TEST(ReaderRobustness, GridFile)
{
    const QByteArray sample = QByteArray::fromStdString(writeJson(demoGridFile(QStringLiteral("Demo Grid.json"))));
    survivesMutations("grid file", sample, [](const QByteArray &bytes) {
        const GridFileLoad load = parseGridFile(bytes);
        // A refused grid answers with its error, so a changed reason also counts as a different
        // answer.
        return load.grid ? QString::fromStdString(writeJson(gridFileJson(*load.grid))) : "refused: " + load.error;
    });
}

// Each mutation goes through the whole load path: written to a file, read, repaired against the
// defaults, then range-checked.
TEST(ReaderRobustness, Configuration)
{
    // The temporary folder holds the one config file that every mutation overwrites.
    QTemporaryDir dir;
    const DataPaths paths(dir.path());
    const ConfigRecord defaults = defaultConfig(paths, QStringLiteral("rtsp://192.168.1.64:554/live.sdp"));
    const QByteArray sample = QByteArray::fromStdString(writeJson(defaults));
    const QString file = dir.filePath(QStringLiteral("config.json"));
    survivesMutations("configuration", sample, [&](const QByteArray &bytes) {
        QFile out(file);
        // Truncate drops any longer content left by the previous mutation.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QStringLiteral("cannot write");
        out.write(bytes);
        out.close();
        ConfigRecord record;
        // A file that cannot be read is refused here; only a record that was read goes on to
        // repair.
        if (!readConfigFile(file, &record)) return QStringLiteral("refused");
        record = repairConfig(record, defaults);
        replaceOutOfRangeNumbers(record, defaults);
        // Every typed read of a repaired record is defined.
        for (const ConfigRange &range : configRanges()) {
            configInt(record, range.key, 0);
            configDouble(record, range.key, 0);
        }
        return QString::fromStdString(writeJson(record));
    });
}

// One names fixture drives three readers: the names-file parser, the text import, and text
// decoding followed by the tab-separated splitter.
TEST(ReaderRobustness, NamesFileTextAndTabSeparatedImport)
{
    const QByteArray text = fixture(QStringLiteral(TOLVANE_NAMES_FIXTURES "/names_with_heading.txt"));
    survivesMutations("names file", text, [](const QByteArray &bytes) {
        const NamesFileLoad load = parseNamesFile(bytes);
        return load.error + "|" + load.skierNames.join('\n');
    });
    survivesMutations("text import", text, [](const QByteArray &bytes) {
        const TextNamesImport import = parseTextNamesImport(bytes);
        return import.error + "|" + import.firstFields.join('\n');
    });
    survivesMutations("tab-separated rows", text, [](const QByteArray &bytes) {
        const auto decoded = decodeNamesText(bytes);
        // Bytes that do not decode as text stop here, so only decoded text reaches the splitter.
        if (!decoded) return QStringLiteral("not text");
        const TabSeparatedRows rows = parseTabSeparated(*decoded);
        // Only the row count and the error are compared, not the rows themselves.
        return rows.error + "|" + QString::number(rows.rows.size());
    });
}

TEST(ReaderRobustness, XmlStartList)
{
    const QByteArray sample = fixture(QStringLiteral(TOLVANE_NAMES_FIXTURES "/start_list.xml"));
    // parseXmlSkierNames takes the bytes directly, so no temporary file is needed.
    survivesMutations("XML start list", sample, [](const QByteArray &bytes) { return describe(parseXmlSkierNames(bytes)); });
}

// Three captured ffmpeg outputs: two device listings read for resolutions, and a stream probe read
// for size, rate and codec.
TEST(ReaderRobustness, FFmpegOutputLines)
{
    const QByteArray formats = fixture(QStringLiteral(TOLVANE_FFMPEG_FIXTURES "/v4l2_list_formats_webcam.txt"));
    survivesMutations("ffmpeg format list", formats,
                      [](const QByteArray &bytes) { return parseResolutions(QString::fromUtf8(bytes)).join(','); });
    const QByteArray dshow = fixture(QStringLiteral(TOLVANE_FFMPEG_FIXTURES "/dshow_list_options.txt"));
    survivesMutations("ffmpeg option list", dshow,
                      [](const QByteArray &bytes) { return parseResolutions(QString::fromUtf8(bytes)).join(','); });
    const QByteArray probe = fixture(QStringLiteral(TOLVANE_FFMPEG_FIXTURES "/rtsp_probe_h264.txt"));
    survivesMutations("ffmpeg stream probe", probe, [](const QByteArray &bytes) {
        QString problem;
        const auto info = parseStreamInfo(QString::fromUtf8(bytes), &problem);
        // A refused probe answers with its problem text, so a changed reason counts as a different
        // answer.
        if (!info) return "refused: " + problem;
        // A missing codec prints as a dash, keeping the answer one plain string.
        return QStringLiteral("%1x%2 %3 %4")
            .arg(info->width)
            .arg(info->height)
            .arg(info->fps)
            .arg(info->codec.value_or(QStringLiteral("-")));
    });
}

// Each scoring-service parser is fed mutations of one realistic message. An accepted pass is
// written back through passDataMessage for the comparison.
TEST(ReaderRobustness, ScoringServiceMessages)
{
    // The sample holds passNumber as quoted text and rope as an empty string, so mutations start
    // from those forms too.
    const QByteArray passData = R"({"athleteName": "Ann Lee", "athleteDivision": "W3", "athleteId": "A-17", )"
                                R"("round": 2, "passNumber": "3", "rope": "", "speed": 57})";
    survivesMutations("pass data", passData, [](const QByteArray &bytes) {
        QString error;
        const auto pass = wsc::parsePassData(bytes.toStdString(), &error);
        return pass ? QString::fromStdString(writeJson(wsc::passDataMessage(*pass))) : "refused: " + error;
    });
    // The second athlete has a numeric athleteId, while the pass sample uses a string, so both
    // forms get mutated.
    const QByteArray startList = R"({"startlist_athletes": [{"athleteName": "Ann", "athleteDivision": "W3"}, )"
                                 R"({"athleteName": "Bo", "athleteDivision": "M1", "athleteId": 4}]})";
    survivesMutations("start list", startList, [](const QByteArray &bytes) {
        QString error;
        const auto names = wsc::parseStartList(bytes.toStdString(), &error);
        return names ? names->join('\n') : "refused: " + error;
    });
    // value_or puts the refusal text in place of a missing result, giving one string either way.
    survivesMutations("connection answer", R"({"application": "JudgeApp"})", [](const QByteArray &bytes) {
        QString error;
        return wsc::parseApplication(bytes.toStdString(), &error).value_or("refused: " + error);
    });
    survivesMutations("connect confirm", R"({"pin": "4711"})", [](const QByteArray &bytes) {
        QString error;
        return wsc::parsePin(bytes.toStdString(), &error).value_or("refused: " + error);
    });
}

// The frame is split first. An open frame's payload then goes to the handshake parser and a
// message frame's payload to the packet parser, so one callback covers all three layers.
TEST(ReaderRobustness, ScoringServiceFrames)
{
    const auto frameText = [](const QByteArray &bytes) {
        QString error;
        const auto frame = socketio::parseEngineFrame(QString::fromUtf8(bytes), &error);
        if (!frame) return "refused: " + error;
        // The frame type's number starts the answer, so a change in frame kind alone shows.
        QString text = QString::number(int(frame->type)) + "|";
        if (frame->type == socketio::EngineFrame::Type::Open) {
            const auto open = socketio::parseOpenHandshake(frame->payload, &error);
            return text + (open ? QStringLiteral("%1 %2 %3").arg(open->sid).arg(open->pingIntervalMs).arg(open->pingTimeoutMs)
                                : "refused: " + error);
        }
        // Frames other than open and message answer with their raw payload.
        if (frame->type != socketio::EngineFrame::Type::Message) return text + frame->payload;
        const auto packet = socketio::parseSocketPacket(frame->payload, &error);
        return text + (packet ? QString::number(int(packet->type)) + "|" + packet->eventName + "|" + packet->argument
                              : "refused: " + error);
    };
    // The three samples are an open handshake, an event whose argument is a JSON string, and an
    // error packet with an object body.
    survivesMutations("engine open frame",
                      R"(0{"sid":"lv_VI97HAXpY6yYWAAAC","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000})",
                      frameText);
    survivesMutations("socket event frame", R"(42["pass_data","{\"athleteName\": \"Ann Lee\", \"round\": 2}"])", frameText);
    survivesMutations("socket connect error frame", R"(44{"message":"Invalid namespace"})", frameText);
}

// The page lists two installers that differ only in extension, so the extension asked for decides
// which one may be found.
TEST(ReaderRobustness, UpdateRepositoryPage)
{
    const QByteArray page = R"(<a href="/x/raw/main/Tolvane/TolvaneSetupV1.7.0.exe">TolvaneSetupV1.7.0.exe</a> )"
                            R"(<a href="/x/raw/main/Tolvane/TolvaneSetupV1.8.0.deb">TolvaneSetupV1.8.0.deb</a>)";
    survivesMutations("update page", page, [](const QByteArray &bytes) {
        const QString name = SoftwareUpdate::findInstallerName(QString::fromUtf8(bytes), QStringLiteral("Tolvane"),
                                                               QStringLiteral(".deb"));
        // Whatever the page holds, a name found is a bare file name of the one exact form.
        EXPECT_TRUE(name.isEmpty() || (name.startsWith(QStringLiteral("TolvaneSetupV")) && name.endsWith(QStringLiteral(".deb")) &&
                                       !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))))
            << name.toStdString();
        return name;
    });
}

namespace {

// `levels` arrays opened inside one another around `inner`, then closed.
std::string nested(int levels, const std::string &inner = {})
{
    // Opening and closing brackets in equal numbers, so the text is balanced and its depth is
    // exactly levels.
    return std::string(std::size_t(levels), '[') + inner + std::string(std::size_t(levels), ']');
}

} // namespace

// Arrays and objects both count as levels, and exactly kMaxJsonDepth levels are allowed; an object
// around a value adds one. Brackets inside strings do not count, including those after an escaped
// quote. After an escaped backslash the string closes at the next quote, so brackets after it
// count again.
TEST(ReaderRobustness, JsonDepthCountsBracketsOutsideStringsOnly)
{
    const struct {
        std::string text;
        bool within;
    } cases[] = {
        {"", true},
        {"{}", true},
        {nested(kMaxJsonDepth), true},
        {nested(kMaxJsonDepth + 1), false},
        {"{\"a\": " + nested(kMaxJsonDepth - 1) + "}", true},
        {"{\"a\": " + nested(kMaxJsonDepth) + "}", false},
        {"[\"" + std::string(1000, '[') + "\"]", true},                   // inside a string
        {"[\"\\\"" + std::string(1000, '{') + "\"]", true},               // after an escaped quote
        {"[\"\\\\\"" + nested(kMaxJsonDepth) + "]", false},             // the string ended at \\"
        {std::string(1000, ']') + nested(3), true},                       // unbalanced: the parser's to refuse
        {std::string(100000, '[') , false},                                // never closed
    };
    // Only the first 80 characters are printed, since some cases are a hundred thousand long.
    for (const auto &c : cases) EXPECT_EQ(jsonDepthWithin(c.text), c.within) << c.text.substr(0, 80);
}

// Every JSON reader of the program refuses a text nested deeper than any it writes, before it parses
// or copies it, and handles it as that input's unreadable case; a text at the limit is read.
TEST(ReaderRobustness, DeepNestingIsRefusedByEveryReader)
{
    const std::string deep = nested(100000);
    const std::string overLimit = nested(kMaxJsonDepth); // one level more inside the enclosing object
    // With the enclosing object around it, atLimit reaches exactly kMaxJsonDepth levels and must
    // still be read.
    const std::string atLimit = nested(kMaxJsonDepth - 1);

    // Configuration: kept aside, the defaults in use.
    const struct {
        const char *what;
        std::string text;
        bool readable;
    } configs[] = {
        {"deep value", "{\"x\": " + deep + "}", false},
        {"deep camera list", "{\"cameraList\": " + nested(30000) + "}", false},
        {"deep object in the camera list", "{\"cameraList\": [" + [] {
             std::string s;
             for (int i = 0; i < 30000; ++i) s += "{\"a\": ";
             return s + "1" + std::string(30000, '}');
         }() + "]}", false},
        {"one level over", "{\"x\": " + overLimit + "}", false},
        {"at the limit", "{\"x\": " + atLimit + ", \"numGrids\": 3}", true},
    };
    // A fresh data folder per case, so a file kept aside by one case cannot affect the next.
    for (const auto &c : configs) {
        QTemporaryDir dir;
        const DataPaths paths(dir.path());
        QDir().mkpath(paths.dataFolder());
        QFile file(paths.configFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text.data(), qint64(c.text.size()));
        file.close();
        // For unreadable text the load falls back to defaults and moves the file aside. Readable
        // text keeps its values.
        const ConfigLoad load = getConfigData(paths, QStringLiteral("rtsp://192.168.1.64:554/live.sdp"));
        EXPECT_EQ(load.usedDefaults, !c.readable) << c.what;
        EXPECT_EQ(load.keptAsidePath.isEmpty(), c.readable) << c.what;
        if (!c.readable) {
            // The kept-aside file must hold exactly the bytes written, so nothing of the refused
            // file is lost.
            EXPECT_EQ(fixture(load.keptAsidePath).toStdString(), c.text) << c.what;
        } else {
            // numGrids comes after the member at the limit, so reading it proves the whole object
            // was read.
            EXPECT_EQ(configInt(load.record, "numGrids", 0), 3) << c.what;
        }
        ConfigRecord reread;
        EXPECT_TRUE(readConfigFile(paths.configFile(), &reread)) << c.what; // what was written reads again
    }

    // Grid files: refused as not a grid file, like one that cannot be read.
    const std::string demo = writeJson(demoGridFile(QStringLiteral("Demo Grid.json")));
    // Puts a member first in the demo object by dropping the demo's opening brace and writing a
    // new one before the member.
    const auto withMember = [&](const std::string &member) { return "{" + member + ", " + demo.substr(1); };
    const struct {
        const char *what;
        std::string text;
        bool readable;
    } grids[] = {
        {"deep unknown point", [&] {
             std::string s = demo;
             // The deep member goes just before the screenUL key, so the limit is tested inside a
             // nested object rather than only at the top level.
             s.insert(s.find("\"screenUL\""), "\"x\": " + deep + ", ");
             return s;
         }(), false},
        {"deep top-level member", withMember("\"x\": " + nested(400000)), false},
        {"one level over", withMember("\"x\": " + overLimit), false},
        {"at the limit", withMember("\"x\": " + atLimit), true},
    };
    // A refused grid has no value; its error is printed to help diagnose a failing case.
    for (const auto &c : grids) {
        const GridFileLoad load = parseGridFile(QByteArray::fromStdString(c.text));
        EXPECT_EQ(load.grid.has_value(), c.readable) << c.what << ": " << load.error.toStdString();
    }

    // Site settings: an unreadable site file leaves the compiled defaults.
    {
        // The site file gets a folder of its own, since load takes the folder and finds the file
        // there by name.
        QTemporaryDir folder;
        QFile site(QDir(folder.path()).filePath(QStringLiteral("TolvaneSite.json")));
        ASSERT_TRUE(site.open(QIODevice::WriteOnly));
        site.write(QByteArray::fromStdString("{\"aboutContact\": \"site contact\", \"x\": " + overLimit + "}"));
        site.close();
        // aboutContact must be the compiled default, not the file's text. An over-deep file gives
        // nothing, not even members that come before the deep one.
        EXPECT_EQ(SiteSettings::load(folder.path()).aboutContact, SiteSettings().aboutContact);
    }

    // The scoring service's messages and frames: refused, nothing taken from them.
    QString error;
    // Each parser must refuse. One error string is reused, since only the refusal is checked.
    EXPECT_FALSE(wsc::parsePassData(R"({"athleteName": "Ann Lee", "athleteDivision": "W3", "athleteId": "A-17", "round": 2, )"
                                    R"("passNumber": "3", "rope": "", "speed": 57, "x": )" + deep + "}", &error));
    EXPECT_FALSE(wsc::parseStartList(R"({"startlist_athletes": [{"athleteName": "Ann", "athleteDivision": "W3"}], "x": )" + overLimit + "}", &error));
    EXPECT_FALSE(wsc::parseApplication("{\"application\": \"JudgeApp\", \"x\": " + deep + "}", &error));
    EXPECT_FALSE(socketio::parseSocketPacket(QString::fromStdString("42[\"pass_data\", " + deep + "]"), &error));
    EXPECT_FALSE(socketio::parseSocketPacket(QString::fromStdString("44{\"x\": " + deep + "}"), &error));
    EXPECT_FALSE(socketio::parseOpenHandshake(
        QString::fromStdString("{\"sid\": \"a\", \"pingInterval\": 25000, \"pingTimeout\": 20000, \"x\": " + deep + "}"), &error));
}
