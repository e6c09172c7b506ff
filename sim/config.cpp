/*
 * Turns the simulator's JSON configuration into a SimConfig. parseConfig checks the root keys and
 * global settings, then gives each entry of "meters" to parseMeter, which checks the meter's keys
 * and registers and reads its fault keys through parseFault. Every check throws std::runtime_error
 * through fail(), with a message that starts with where the bad key sits, such as "meter 2" or
 * "configuration", and loadConfig puts the file path in front. Unknown keys are refused, not
 * ignored, and no two meters may share a station number.
 */
#include "sim/config.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cmath>
#include <stdexcept>

namespace dalmora::sim {

namespace {

// Every reader ends here on bad input, so a parse stops at the first bad key and returns nothing.
[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// A missing or non-numeric value fails isDouble. A fraction fails the round trip through long
// long: 2.5 becomes 2, which differs, so 2.5 is refused while 2.0 is taken as 2.
int integer(const QJsonObject& object, const QString& key, int low, int high, const QString& where) {
    const QJsonValue value = object.value(key);
    const double number = value.toDouble(-1e300);
    if (!value.isDouble() || number != static_cast<double>(static_cast<long long>(number)) ||
        number < low || number > high) {
        fail(QStringLiteral("%1: \"%2\" must be a whole number from %3 to %4")
                 .arg(where, key)
                 .arg(low)
                 .arg(high));
    }
    return static_cast<int>(number);
}

// Any JSON number is taken, including fractions and negatives.
double number(const QJsonObject& object, const QString& key, const QString& where) {
    const QJsonValue value = object.value(key);
    if (!value.isDouble()) {
        fail(QStringLiteral("%1: \"%2\" must be a number").arg(where, key));
    }
    return value.toDouble();
}

void rejectUnknownKeys(const QJsonObject& object, const QSet<QString>& known, const QString& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!known.contains(it.key())) {
            fail(QStringLiteral("%1: unknown key \"%2\"").arg(where, it.key()));
        }
    }
}

// A model is given either by name, looked up through findModel, or as a number. A number is
// wrapped in a one-key object so that integer() checks it as a whole number from 1 to 255.
std::uint8_t modelCodeOf(const QJsonValue& model, const QString& where) {
    if (model.isString()) {
        const ModelMap* map = findModel(model.toString().toStdString());
        if (map == nullptr) {
            fail(QStringLiteral("%1: unknown model \"%2\" (T3, N5,N6,N8, Q71, HM15, RWN5D8, ZC37, "
                                "or a model code as a number)")
                     .arg(where, model.toString()));
        }
        return map->code;
    }
    QJsonObject holder{{QStringLiteral("model"), model}};
    return static_cast<std::uint8_t>(integer(holder, QStringLiteral("model"), 1, 255, where));
}

// A seed: a whole number that a JSON number holds exactly (0 to 2^53 - 1).
std::uint64_t seedOf(const QJsonObject& object, const QString& where) {
    // The largest value up to which a double holds every whole number exactly.
    constexpr double kLargestExact = 9007199254740991.0;
    const QJsonValue value = object.value(QStringLiteral("seed"));
    const double number = value.toDouble(-1);
    if (!value.isDouble() || number < 0 || number > kLargestExact || number != std::floor(number)) {
        fail(QStringLiteral("%1: \"seed\" must be a whole number from 0 to 9007199254740991").arg(where));
    }
    return static_cast<std::uint64_t>(number);
}

MeterSetup parseMeter(const QJsonObject& object, int index) {
    // `index` counts from 0, while the messages count meters from 1.
    const QString where = QStringLiteral("meter %1").arg(index + 1);
    rejectUnknownKeys(object,
                      {"station", "model", "baud", "pv", "noise", "ambient", "time_constant_s",
                       "registers", "fault", "exception_code", "delay_ms", "short_registers",
                       "seed", "hostile_case", "hostile_max_bytes", "description"},
                      where);
    MeterSetup setup;
    setup.station = integer(object, QStringLiteral("station"), 1, 255, where);
    if (!object.contains(QStringLiteral("model"))) {
        fail(where + QStringLiteral(": \"model\" is missing"));
    }
    setup.modelCode = modelCodeOf(object.value(QStringLiteral("model")), where);
    // The model's map bounds the baud check and the register numbers below, so the model must be
    // read first.
    const ModelMap& map = mapForCode(setup.modelCode);
    if (object.contains(QStringLiteral("baud"))) {
        setup.baud = integer(object, QStringLiteral("baud"), 1, 1'000'000, where);
        // The baud is first range-checked like any integer, then it must be one for which the
        // model's map has a code.
        if (!baudCode(map, setup.baud)) {
            fail(where + QStringLiteral(": \"baud\" must be 2400, 4800, 9600 or 19200"));
        }
    }
    if (object.contains(QStringLiteral("pv"))) {
        setup.pv = number(object, QStringLiteral("pv"), where);
    }
    if (object.contains(QStringLiteral("noise"))) {
        setup.noise = number(object, QStringLiteral("noise"), where);
    }
    if (object.contains(QStringLiteral("ambient"))) {
        setup.ambient = number(object, QStringLiteral("ambient"), where);
    }
    if (object.contains(QStringLiteral("time_constant_s"))) {
        setup.timeConstantS = number(object, QStringLiteral("time_constant_s"), where);
    }
    const QJsonObject registers = object.value(QStringLiteral("registers")).toObject();
    for (auto it = registers.begin(); it != registers.end(); ++it) {
        bool ok = false;
        // Register numbers come as JSON object keys, so they arrive as strings and must parse to
        // integers from 0 to holdingCount - 1.
        const int reg = it.key().toInt(&ok);
        if (!ok || reg < 0 || reg >= map.holdingCount) {
            fail(QStringLiteral("%1: register \"%2\" is not a holding register of %3 (0 to %4)")
                     .arg(where, it.key(), QString::fromUtf8(map.name.data(),
                                                              static_cast<qsizetype>(map.name.size())))
                     .arg(map.holdingCount - 1));
        }
        const int value = integer(registers, it.key(), -32768, 65535, where + " registers");
        // Negative values are stored as 16-bit two's complement: -1 becomes 65535 and -32768
        // becomes 32768, while 0 to 65535 are stored unchanged.
        setup.registers.push_back({static_cast<std::uint16_t>(reg),
                                   static_cast<std::uint16_t>(value < 0 ? value + 65536 : value)});
    }
    // Each meter's fault keys start from a default Fault, so no meter inherits another's fault.
    setup.fault = parseFault(object, Fault{});
    return setup;
}

}  // namespace

// Applies only the keys present in `object` to `base` and keeps the rest. The kind is read before
// the seed: with {"fault": "hostile", "seed": 7} the kind clears the old seed and the seed then
// sets 7, while a fault alone leaves no seed. Every message names "fault" as the place, whichever
// meter it came from.
Fault parseFault(const QJsonObject& object, Fault base) {
    const QString where = QStringLiteral("fault");
    if (object.contains(QStringLiteral("fault"))) {
        const auto kind = faultKindNamed(object.value(QStringLiteral("fault")).toString().toStdString());
        if (!kind) {
            fail(QStringLiteral("unknown fault \"%1\" (none, silent, crc, short, exception, late, garbage, "
                                "hostile, half)")
                     .arg(object.value(QStringLiteral("fault")).toString()));
        }
        base.kind = *kind;
        base.seed.reset();
        base.hostileReplies = 0;
    }
    if (object.contains(QStringLiteral("seed"))) {
        base.seed = seedOf(object, where);
        base.hostileReplies = 0;
    }
    if (object.contains(QStringLiteral("hostile_max_bytes"))) {
        // The lower bound matches the floor that hostileBytes applies to `longest`.
        base.hostileLongest = static_cast<std::size_t>(integer(object, QStringLiteral("hostile_max_bytes"),
                                                               static_cast<int>(kShortestMadeUp), 1000, where));
    }
    if (object.contains(QStringLiteral("hostile_case"))) {
        const QString name = object.value(QStringLiteral("hostile_case")).toString();
        // "any" clears a fixed case, so the case is drawn anew for each reply.
        if (name == QStringLiteral("any")) {
            base.hostileCase.reset();
        } else if (const auto hostile = hostileCaseNamed(name.toStdString())) {
            base.hostileCase = *hostile;
        } else {
            fail(QStringLiteral("unknown hostile_case \"%1\" (any, noise, random-body, longer, cut, twice, "
                                "other-station, exception, extreme, silence)")
                     .arg(name));
        }
    }
    if (object.contains(QStringLiteral("exception_code"))) {
        base.exceptionCode =
            static_cast<std::uint8_t>(integer(object, QStringLiteral("exception_code"), 0, 255, where));
    }
    if (object.contains(QStringLiteral("delay_ms"))) {
        base.delayMs = integer(object, QStringLiteral("delay_ms"), 0, 60'000, where);
    }
    if (object.contains(QStringLiteral("short_registers"))) {
        base.registers = integer(object, QStringLiteral("short_registers"), 0, 140, where);
    }
    return base;
}

// Global settings are read before the meters, and each absent one keeps its SimConfig default. An
// empty "meters" list is accepted and gives a line with no meters.
SimConfig parseConfig(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        fail(QStringLiteral("not valid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    }
    if (!document.isObject()) {
        fail(QStringLiteral("the configuration must be a JSON object with a \"meters\" list"));
    }
    const QJsonObject root = document.object();
    rejectUnknownKeys(root, {"meters", "turnaround_ms", "step_ms", "wire_timing", "seed", "comment"},
                      QStringLiteral("configuration"));
    SimConfig config;
    if (root.contains(QStringLiteral("seed"))) {
        config.seed = seedOf(root, QStringLiteral("configuration"));
    }
    if (root.contains(QStringLiteral("turnaround_ms"))) {
        config.turnaroundMs = integer(root, QStringLiteral("turnaround_ms"), 0, 1000, QStringLiteral("configuration"));
    }
    if (root.contains(QStringLiteral("step_ms"))) {
        config.stepMs = integer(root, QStringLiteral("step_ms"), 10, 10'000, QStringLiteral("configuration"));
    }
    if (root.contains(QStringLiteral("wire_timing"))) {
        const QJsonValue wire = root.value(QStringLiteral("wire_timing"));
        if (!wire.isBool()) fail(QStringLiteral("configuration: \"wire_timing\" must be true or false"));
        config.wireTiming = wire.toBool();
    }
    const QJsonValue meters = root.value(QStringLiteral("meters"));
    if (!meters.isArray()) {
        fail(QStringLiteral("the configuration needs a \"meters\" list"));
    }
    // Holds the station numbers seen so far. Two meters on station 3, as entries 1 and 4, fail
    // with "meter 4: station 3 is already taken".
    QSet<int> stations;
    const QJsonArray list = meters.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject()) {
            fail(QStringLiteral("meter %1 is not an object").arg(i + 1));
        }
        MeterSetup setup = parseMeter(list.at(i).toObject(), static_cast<int>(i));
        if (stations.contains(setup.station)) {
            fail(QStringLiteral("meter %1: station %2 is already taken").arg(i + 1).arg(setup.station));
        }
        stations.insert(setup.station);
        config.meters.push_back(std::move(setup));
    }
    return config;
}

// An unreadable file and any parse error both end as std::runtime_error. A parse message is thrown
// again with the path in front, as "<path>: meter 2: ...".
SimConfig loadConfig(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    }
    try {
        return parseConfig(file.readAll());
    } catch (const std::runtime_error& error) {
        fail(path + QStringLiteral(": ") + QString::fromStdString(error.what()));
    }
}

}  // namespace dalmora::sim
