#pragma once

#include <string_view>

// The history's tables and every statement run on them. Slots are 1 to 16 in the file, as the
// operator counts them; times are Unix milliseconds, UTC.
namespace dalmora::history_sql {

// PRAGMA user_version of a file laid out as below.
inline constexpr int kSchemaVersion = 1;

// One row per good live answer, 24 bytes or so: the key leads with the slot, so that one meter's
// span is one stretch of the table, and PV and SV are the tile's digits without the point.
// `meters` says which meter a slot held from when on, `breaks` where a meter's line breaks off,
// `extremes` each meter's lowest and highest PV and SV (in thousandths) per minute and per five
// minutes, for the long spans. `samples` is the table a person queries: PV and SV in the units
// the tile shows, the lamps as 0 or 1.
inline constexpr std::string_view kCreateSchema = R"sql(
CREATE TABLE IF NOT EXISTS sample_rows (
    slot    INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    pv      INTEGER NOT NULL,
    sv      INTEGER NOT NULL,
    flags   INTEGER NOT NULL,
    output  INTEGER,
    PRIMARY KEY (slot, time_ms)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS meters (
    slot    INTEGER NOT NULL,
    from_ms INTEGER NOT NULL,
    station INTEGER NOT NULL,
    model   TEXT NOT NULL,
    PRIMARY KEY (slot, from_ms)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS breaks (
    slot    INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    PRIMARY KEY (slot, time_ms)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS extremes (
    slot    INTEGER NOT NULL,
    minutes INTEGER NOT NULL,
    period  INTEGER NOT NULL,
    pv_min  INTEGER NOT NULL,
    pv_max  INTEGER NOT NULL,
    sv_min  INTEGER NOT NULL,
    sv_max  INTEGER NOT NULL,
    alarms  INTEGER NOT NULL,
    last_ms INTEGER NOT NULL,
    PRIMARY KEY (slot, minutes, period)
) WITHOUT ROWID;
CREATE VIEW IF NOT EXISTS samples AS
SELECT s.time_ms AS time_ms,
       s.slot AS slot,
       m.station AS station,
       m.model AS model,
       s.pv / (CASE (s.flags >> 4) & 3 WHEN 0 THEN 1.0 WHEN 1 THEN 10.0 WHEN 2 THEN 100.0 ELSE 1000.0 END) AS pv,
       s.sv / (CASE (s.flags >> 4) & 3 WHEN 0 THEN 1.0 WHEN 1 THEN 10.0 WHEN 2 THEN 100.0 ELSE 1000.0 END) AS sv,
       s.flags & 1 AS a1,
       (s.flags >> 1) & 1 AS a2,
       (s.flags >> 2) & 1 AS c1,
       (s.flags >> 3) & 1 AS c2,
       s.output / 10.0 AS output,
       (s.flags >> 4) & 3 AS decimals
FROM sample_rows s
LEFT JOIN meters m ON m.slot = s.slot
    AND m.from_ms = (SELECT max(from_ms) FROM meters WHERE slot = s.slot AND from_ms <= s.time_ms);
)sql";

// A value in thousandths, whatever the sample's decimal point: what PV and SV of two samples
// are compared by.
#define DALMORA_THOUSANDTHS(column) \
    "(" column " * (CASE (flags >> 4) & 3 WHEN 0 THEN 1000 WHEN 1 THEN 100 WHEN 2 THEN 10 ELSE 1 END))"

// Keeping. A second sample of a slot in the same millisecond (a clock set back) is not kept:
// what the file holds stays as it is.
inline constexpr std::string_view kInsertSample =
    "INSERT OR IGNORE INTO sample_rows (slot, time_ms, pv, sv, flags, output) VALUES (?1, ?2, ?3, ?4, ?5, ?6)";
inline constexpr std::string_view kInsertBreak = "INSERT OR IGNORE INTO breaks (slot, time_ms) VALUES (?1, ?2)";
inline constexpr std::string_view kInsertMeter =
    "INSERT OR REPLACE INTO meters (slot, from_ms, station, model) VALUES (?1, ?2, ?3, ?4)";
inline constexpr std::string_view kLastMeter =
    "SELECT station, model FROM meters WHERE slot = ?1 ORDER BY from_ms DESC LIMIT 1";
// A period's extremes, merged with what the file holds of that period already.
inline constexpr std::string_view kMergeExtremes =
    "INSERT INTO extremes (slot, minutes, period, pv_min, pv_max, sv_min, sv_max, alarms, last_ms) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
    "ON CONFLICT (slot, minutes, period) DO UPDATE SET "
    "pv_min = min(pv_min, excluded.pv_min), pv_max = max(pv_max, excluded.pv_max), "
    "sv_min = min(sv_min, excluded.sv_min), sv_max = max(sv_max, excluded.sv_max), "
    "alarms = alarms | excluded.alarms, last_ms = max(last_ms, excluded.last_ms)";
// The extremes of ?2 minutes of slot ?1 made anew from the samples, from the last period the
// file holds on: what a console that ended without writing its last periods left out.
inline constexpr std::string_view kRebuildExtremes =
    "INSERT INTO extremes (slot, minutes, period, pv_min, pv_max, sv_min, sv_max, alarms, last_ms) "
    "SELECT slot, ?2, time_ms / (?2 * 60000) AS p, "
    "min(" DALMORA_THOUSANDTHS("pv") "), max(" DALMORA_THOUSANDTHS("pv") "), "
    "min(" DALMORA_THOUSANDTHS("sv") "), max(" DALMORA_THOUSANDTHS("sv") "), "
    "max(flags & 1) | max(flags & 2), max(time_ms) "
    "FROM sample_rows WHERE slot = ?1 AND time_ms >= "
    "(SELECT coalesce(max(period) * ?2 * 60000, 0) FROM extremes WHERE slot = ?1 AND minutes = ?2) "
    "GROUP BY p "
    "ON CONFLICT (slot, minutes, period) DO UPDATE SET "
    "pv_min = min(pv_min, excluded.pv_min), pv_max = max(pv_max, excluded.pv_max), "
    "sv_min = min(sv_min, excluded.sv_min), sv_max = max(sv_max, excluded.sv_max), "
    "alarms = alarms | excluded.alarms, last_ms = max(last_ms, excluded.last_ms)";

// Asking: the buckets of one slot in [?2, ?3), ?4 ms wide, with PV and SV in thousandths.
inline constexpr std::string_view kSampleBuckets =
    "SELECT time_ms / ?4 AS bucket, "
    "min(" DALMORA_THOUSANDTHS("pv") "), max(" DALMORA_THOUSANDTHS("pv") "), "
    "min(" DALMORA_THOUSANDTHS("sv") "), max(" DALMORA_THOUSANDTHS("sv") "), "
    "max(flags & 1) | max(flags & 2), max(time_ms) "
    "FROM sample_rows WHERE slot = ?1 AND time_ms >= ?2 AND time_ms < ?3 "
    "GROUP BY bucket ORDER BY bucket";
// The same from the periods of ?5 minutes from ?2 to ?3 (exclusive), for the wider buckets.
inline constexpr std::string_view kExtremesBuckets =
    "SELECT period * ?5 * 60000 / ?4 AS bucket, min(pv_min), max(pv_max), min(sv_min), max(sv_max), "
    "max(alarms & 1) | max(alarms & 2), max(last_ms) "
    "FROM extremes WHERE slot = ?1 AND minutes = ?5 AND period >= ?2 AND period < ?3 "
    "GROUP BY bucket ORDER BY bucket";
inline constexpr std::string_view kBreaksIn =
    "SELECT time_ms FROM breaks WHERE slot = ?1 AND time_ms >= ?2 AND time_ms < ?3 ORDER BY time_ms";
inline constexpr std::string_view kSamplesIn =
    "SELECT time_ms, pv, sv, flags FROM sample_rows WHERE slot = ?1 AND time_ms >= ?2 AND time_ms < ?3 "
    "ORDER BY time_ms";

// Removing, a slot and a few thousand samples at a time: the sample ?3 places after the oldest
// one older than ?2, where the next step cuts.
inline constexpr std::string_view kPruneCut =
    "SELECT time_ms FROM sample_rows WHERE slot = ?1 AND time_ms < ?2 ORDER BY time_ms LIMIT 1 OFFSET ?3";
inline constexpr std::string_view kPruneSamples = "DELETE FROM sample_rows WHERE slot = ?1 AND time_ms < ?2";
inline constexpr std::string_view kPruneExtremes =
    "DELETE FROM extremes WHERE slot = ?1 AND minutes = ?2 AND period < ?3 / (?2 * 60000)";
inline constexpr std::string_view kPruneBreaks = "DELETE FROM breaks WHERE slot = ?1 AND time_ms < ?2";
// The meter a slot held at the cut stays, so that the oldest sample kept still has its station.
inline constexpr std::string_view kPruneMeters =
    "DELETE FROM meters WHERE slot = ?1 AND from_ms < "
    "(SELECT max(from_ms) FROM meters WHERE slot = ?1 AND from_ms <= ?2)";

#undef DALMORA_THOUSANDTHS

}  // namespace dalmora::history_sql
