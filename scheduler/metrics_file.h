// The metrics for monitoring, with section Jobs' Metrics=<folder>: VeskNT.prom
// there in the Prometheus text exposition format, as the collectors of text
// files of windows_exporter and node_exporter read it. Every name begins with
// vesknt_; every entry (the startup list's, then the table's, then the
// fleet table's, at most MetricsLines of them) has its series from the first file on, and the
// totals count every entry. Written whole when something changed, at most
// once every 15 seconds, and at the stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scheduler/iso_time.h"
#include "scheduler/job_settings.h"
#include "scheduler/table_entries.h"

inline constexpr char kMetricsFileName[] = "VeskNT.prom";
// Not *.prom, so that no collector reads it half-written.
inline constexpr char kMetricsTemporaryName[] = "VeskNT.prom.new";

// This run's metrics as its settings ask, the table at `tablePath` read for
// its entries, and with the fleet on the fleet table at `fleetTablePath`;
// nothing without Metrics.
void BeginMetrics(const JobSettings& settings, const char* tablePath, const char* fleetTablePath = "");
// A tick, and the table it read: its entries, or none when it is missing.
// A table that could not be read keeps the entries last read.
void NoteTickForMetrics(const StateTime& tick);
void NoteTableForMetrics(const char* content, size_t length);
void NoteTableMissingForMetrics();
// The fleet table as a tick read it, byte for byte: its entries.
void NoteFleetTableForMetrics(const char* content, size_t length);
// At each poll: the file written when something changed and 15 seconds
// have passed since the last write.
void KeepMetricsWhenDue();
uint32_t PauseBeforeMetricsWrite(uint32_t pause);
// At the stop: written once more, and nothing more of them.
void EndMetrics();

// The text of the file: the run's start and last tick (unset: none yet),
// the table's entries and the fleet table's, with series of their own for
// the startup list's entries, then the table's, then the fleet table's
// (labelled line="F<n>", with the fleet's last decision), `limit` in all.
std::string MetricsText(const StateTime& started, const StateTime& lastTick, const std::vector<TableEntry>& entries,
                        uint32_t limit, const std::vector<TableEntry>& fleetEntries = {});
