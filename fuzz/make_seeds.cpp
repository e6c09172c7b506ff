// Writes the first corpus of each fuzz target into <folder>/answer, <folder>/settings,
// <folder>/number and <folder>/lock: the answers, settings files and texts the tests use, every
// model's sound answers from the simulator's meters and each of the hostile line's ways of
// mangling them, and lock files in the shapes serial programs write.
// Run at build time, so the corpus follows the test tables and the model list.

#include <cstdio>
#include <filesystem>
#include <optional>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "console/driver_table.h"
#include "console/engine.h"
#include "console/settings_file.h"
#include "fakes/fake_notifier.h"
#include "fakes/fake_serial_port.h"
#include "formats/number_cases.h"
#include "fuzz/answer_input.h"
#include "fuzz/plantlink_input.h"
#include "link/answer_cases.h"
#include "settings/temp_folder.h"
#include "sim/hostile.h"
#include "sim/meter.h"

namespace dalmora::fuzz {
namespace {

namespace fs = std::filesystem;
using Image = std::vector<std::uint8_t>;

// Opens the file with truncation, so a seed of the same name from an earlier run is overwritten
// instead of extended.
void writeSeed(const fs::path& folder, const std::string& name, const Image& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The request the console puts on the line for `header`, exactly as it sends it.
Bytes requestOf(const AnswerHeader& header) {
    // Builds the request on a fresh open fake port and its own LinkBuffers, so no shared state is
    // needed. The switch makes the same choices as the answer target's send, including the written
    // value 100, so the mangled answers are judged against the request the target will put on the
    // line.
    testing::FakeSerialPort port;
    port.setOpen(true);
    LinkBuffers buffers;
    // The model byte is taken modulo the model count exactly as the target takes it, so a seed's
    // byte picks the same block sizes in both places.
    const ModelInfo& sizes = kModels[header.model % kModels.size()];
    switch (header.asked) {
        case Asked::LiveBlock:
            Send_Read_Request(port, buffers, header.station, static_cast<std::int16_t>(kFirstLiveRegister),
                              sizes.liveCount);
            break;
        case Asked::ReadAll: Send_Read_Request(port, buffers, header.station, 0, sizes.allParamCount); break;
        case Asked::ReadOne: Send_Read_Request(port, buffers, header.station, header.reg, 1); break;
        case Asked::Write: Send_Write_Request(port, buffers, header.station, header.reg, 100); break;
        case Asked::ScanProbe: Send_Read_Request(port, buffers, header.station, kModelCodeRegister, 1); break;
    }
    // The returned bytes are the Send_Buffer after the send, which is what the simulated meter
    // answers.
    return Bytes(buffers.Send_Buffer.begin(), buffers.Send_Buffer.end());
}

// Indexed by the Asked value, so the order must follow the enum: 0 is live, 4 is probe.
constexpr const char* kAskedNames[] = {"live", "readall", "readone", "write", "probe"};

void answerSeeds(const fs::path& folder) {
    // A model that the simulator cannot find gets no seeds of its own; the answer-case table below
    // still covers the link.
    for (std::size_t m = 0; m < kModels.size(); ++m) {
        const sim::ModelMap* map = sim::findModel(kModels[m].name);
        if (map == nullptr) continue;
        for (std::size_t kind = 0; kind < kAskedKinds; ++kind) {
            AnswerHeader header;
            header.asked = static_cast<Asked>(kind);
            // Station m+1 keeps every model's station distinct and never zero: the first model
            // uses station 1, the third uses station 3.
            header.station = static_cast<std::uint8_t>(m + 1);
            header.model = static_cast<std::uint8_t>(m);
            header.reg = 1;
            header.decimalPoint = 1;
            sim::MeterSetup setup;
            setup.station = header.station;
            setup.modelCode = map->code;
            // With no noise, the sound answer comes out the same on every build, so the corpus
            // does not churn.
            setup.noise = 0;
            sim::Meter meter(setup);
            const Bytes request = requestOf(header);
            const Bytes sound = meter.answer(request);
            const std::string name = "model" + std::to_string(m) + "-" + kAskedNames[kind];
            writeSeed(folder, name, inputOf(header, sound));
            for (std::size_t c = 0; c < sim::kHostileCaseCount; ++c) {
                const auto hostile = static_cast<sim::HostileCase>(c);
                // The generator is seeded from the model, the request kind and the case. Because
                // kind is below 16, m*16+kind gives each model and kind its own number; model 2
                // asked to write gives 35. Each mangled seed is therefore reproducible.
                std::mt19937_64 random = sim::hostileRandom(m * 16 + kind, c);
                // Only the cases where the meter acts start from the sound answer; the others are
                // mangled from no answer at all.
                const Bytes mangled = sim::hostileBytes(hostile, request, sim::meterActs(hostile) ? sound : Bytes{}, random);
                writeSeed(folder, name + "-" + std::string(sim::hostileCaseName(hostile)), inputOf(header, mangled));
            }
        }
    }

    // The link tests' table: each answer against the request it was judged with.
    for (const testing::AnswerCase& row : testing::answerCases()) {
        // The model byte stays at its default 0, so these cases use the first model's block sizes.
        AnswerHeader header;
        header.station = row.asked.station;
        // The header holds only one byte of register, so a register above 255 keeps its low byte:
        // 0x1234 becomes 0x34.
        header.reg = static_cast<std::uint8_t>(row.asked.reg & 0xFF);
        // The tests run in this order: a write first, then the model-code register, then the live
        // range. Anything else counts as a single read, so no table row becomes a ReadAll.
        if (row.asked.write) {
            header.asked = Asked::Write;
        } else if (row.asked.reg == kModelCodeRegister) {
            header.asked = Asked::ScanProbe;
        } else if (row.asked.reg >= static_cast<std::int32_t>(kFirstLiveRegister)) {
            header.asked = Asked::LiveBlock;
        } else {
            header.asked = Asked::ReadOne;
        }
        writeSeed(folder, std::string("case-") + row.name, inputOf(header, row.answer));
    }
}

void settingsSeeds(const fs::path& folder) {
    using testing::recordOf;
    using testing::sixteen;
    // A settings file is its records laid end to end, with nothing between them.
    const auto file = [](const std::vector<Image>& records) {
        Image bytes;
        for (const Image& record : records) bytes.insert(bytes.end(), record.begin(), record.end());
        return bytes;
    };
    const Image serial = recordOf({"COM1", "19200", "2", "8", "None"});
    const Image zeros = recordOf(sixteen("0"));
    const auto withModels = [&](const std::vector<std::string>& models, const std::vector<std::string>& ids,
                                const std::vector<std::string>& points) {
        // Eight records: the serial settings, the ids, sixteen "---", three records of zeros, the
        // decimal points, then the models.
        return file({serial, recordOf(ids), recordOf(sixteen("---")), zeros, zeros, zeros, recordOf(points),
                     recordOf(models)});
    };

    {
        // What start-up writes where there was no file.
        testing::TempFolder made;
        // Load_Settings runs against an empty temporary folder, and whatever file it leaves there
        // becomes the seed.
        SharedState state;
        testing::FakeNotifier notifier;
        Load_Settings(state, made.path(), notifier);
        writeSeed(folder, "created-at-start-up", testing::readWholeFile(settingsFilePath(made.path())));
    }
    writeSeed(folder, "empty", {});
    writeSeed(folder, "first-three-records",
              file({recordOf({"COM3", "9600", "1", "7", "Even"}), recordOf(sixteen("001")), recordOf(sixteen("d"))}));
    Image runaway = withModels(sixteen("---"), sixteen("---"), sixteen(""));
    // Both leading bytes of an otherwise well-formed eight-record image become 0xFF, as the seed's
    // name says.
    runaway[0] = 0xFF;
    runaway[1] = 0xFF;
    writeSeed(folder, "length-word-ffff", runaway);
    writeSeed(folder, "sixteen-rwn5d8", withModels(sixteen("RWN5D8"), sixteen("001"), sixteen("83")));
    std::vector<std::string> n5(10, "N5,N6,N8");
    // Ten slots hold the comma-joined text and the remaining six are padded with "---" to make
    // sixteen.
    n5.resize(16, "---");
    writeSeed(folder, "ten-n5-past-the-record", withModels(n5, sixteen("002"), sixteen("2")));
    writeSeed(folder, "odd-ids-and-points",
              withModels({"T3", "ZC37", "Q71", "HM15", "t3", "", "---", "N5"},
                         {"007", "---", "x12", "255", "0", "256", " 9", ""},
                         {"83", "2.5", "-1", "abc", "1e9", "", "&H3", "3.5"}));
    Image longer = withModels(sixteen("T3"), sixteen("001"), sixteen("1"));
    // Resizing to 2000 bytes fills everything past the records with 'x'; an image longer than that
    // would be cut to 2000 bytes instead.
    longer.resize(2000, 'x');
    writeSeed(folder, "longer-than-eight-records", longer);
}

void numberSeeds(const fs::path& folder) {
    // One counter runs across both loops, so the table's texts and the extra ones never share a
    // name.
    int n = 0;
    const auto write = [&](const std::string& text) {
        writeSeed(folder, "text" + std::to_string(n++), Image(text.begin(), text.end()));
    };
    for (const testing::NumberCase& row : testing::leadingNumberCases()) write(row.text);
    for (const char* text : {"65535", "-32768", "&HFFFF", "1.5E+3", "007", "---", "83", "2.5"}) write(text);
}

// Lock files as serial programs write them, and a few that no program should.
void lockSeeds(const fs::path& folder) {
    const std::pair<const char*, std::string> shapes[] = {
        {"uucp", "      4242\n"},
        {"minicom", "      4242 minicom op\n"},
        {"qt", "4242\ndalmora\nplant-pc\n5f0c1a2b\n0e3c-77\n"},
        {"binary", std::string("\x92\x10\x00\x00", 4)},
        {"empty", ""},
        {"crlf", "4242\r\nminicom\r\n"},
        {"huge-number", "99999999999999999999999\n"},
    };
    // Each pair becomes one seed, named by its first half, whose contents are the text as given,
    // embedded zero bytes included.
    for (const auto& [name, text] : shapes) writeSeed(folder, name, Image(text.begin(), text.end()));
}

// Dalmora.ini's [PlantLink] values as the Options window writes them and as hands edit them, then
// a T3's live texts and an event line.
void plantLinkSeeds(const fs::path& folder) {
    using Texts = std::vector<std::optional<std::string>>;
    // The same live texts follow each settings file's values, so every seed also reaches the part
    // of the input after the [PlantLink] values.
    const Texts liveTexts{"", "", "\x02", "\x02", "T3", "Furnace 2", std::string("\x9a\x99\x99\x99\x99\xd9\x5e\x40", 8),
                          std::string("\0\0\0\0\0\xc0\x62\x40", 8), std::string("\0\0\0\0\0\x40\x45\x40", 8),
                          "PV0", "123.4", "SV0", "150.0", "OUT1", "42.5"};
    const std::vector<Texts> files{
        {"true", "mqtt.plant.local", "8883", "true", "/etc/dalmora/ca.crt", "", "", "line3", "s3cret, pass", "plant/hall2",
         "line-3", "1", "bench-pc"},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::nullopt, std::nullopt, "DESKTOP-7Q2"},
        {" yes", " broker ", "99999", "ON", "", "c.crt", "", "", "pw", "a/+/b", "hall/2#", "7", ""},
        {"1", "a\nb", "0", "maybe", "", "", "", "", "", "$SYS", "Linie\xfc", "-1", "lab+1"},
    };
    int n = 0;
    // One seed is written for each of the four value lists, numbered from plantlink0 in list
    // order.
    for (const Texts& file : files) {
        Image input;
        for (const auto& text : file) appendText(input, text);
        for (const auto& text : liveTexts) appendText(input, text);
        writeSeed(folder, "plantlink" + std::to_string(n++), input);
    }
}

}  // namespace
}  // namespace dalmora::fuzz

int main(int argc, char** argv) {
    // Exactly one argument, the root folder, is accepted; anything else prints the usage and exits
    // with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path root(argv[1]);
    // Each target's folder is removed and made again, so a seed whose case or model is gone does
    // not linger in the corpus.
    for (const char* target : {"answer", "settings", "number", "lock", "plantlink"}) {
        fs::remove_all(root / target);
        fs::create_directories(root / target);
    }
    // Every target writes only into its own folder, so the order of these calls does not change
    // what each one writes.
    dalmora::fuzz::answerSeeds(root / "answer");
    dalmora::fuzz::settingsSeeds(root / "settings");
    dalmora::fuzz::numberSeeds(root / "number");
    dalmora::fuzz::lockSeeds(root / "lock");
    dalmora::fuzz::plantLinkSeeds(root / "plantlink");
    return 0;
}
