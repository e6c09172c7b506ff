/*
 * Builds one table-driven driver per model from its register map, all six sharing one record
 * writer, and hands them out by exact model name or registers them into a driver table. The short
 * constructor forwards to the long one with this object's own platform files and clock.
 */
#include "drivers/model_drivers.h"

#include <utility>

#include "drivers/register_maps.h"

namespace dalmora {

// osFiles_ and osClock_ are declared before records_, so they already exist when the writer takes
// its references to them.
ModelDrivers::ModelDrivers(SharedState& state, Notifier& notifier, RecordIndicator& indicator,
                           std::string programFolder)
    : ModelDrivers(state, notifier, indicator, osFiles_, osClock_, std::move(programFolder)) {}

ModelDrivers::ModelDrivers(SharedState& state, Notifier& notifier, RecordIndicator& indicator,
                           RecordFileSystem& files, LocalClock& clock, std::string programFolder)
    : records_(state, files, clock, notifier, indicator, std::move(programFolder)),
      t3_(register_maps::kT3, records_),
      n5_(register_maps::kN5, records_),
      q71_(register_maps::kQ71, records_),
      hm15_(register_maps::kHM15, records_),
      rwn5d8_(register_maps::kRWN5D8, records_),
      zc37_(register_maps::kZC37, records_) {}

void ModelDrivers::registerInto(DriverTable& table) {
    for (TableDriver* driver : all()) {
        table.registerDriver(driver->model().name, *driver);
    }
}

TableDriver* ModelDrivers::driver(std::string_view model) {
    for (TableDriver* driver : all()) {
        if (driver->model().name == model) return driver;
    }
    return nullptr;
}

}  // namespace dalmora
