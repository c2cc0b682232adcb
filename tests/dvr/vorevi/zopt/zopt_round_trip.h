// The table-driven check of every configuration call against the simulated
// device: for each row of the call table, set then get returns identical
// bytes, array reads honour the caller's capacity, and read-only calls
// return what the device holds. Used with the engine directly and through
// the library's exported functions.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "mctp_service.h"
#include "vorevi/zopt/zopt_engine.h"

namespace zopt_test {

// Performs one configuration call of the given row.
using Invoker = std::function<int(const zopt::ZoptCall&, const zopt::ZoptArgs&)>;

// Runs every row of the table through invoke against sim and reports each
// mismatch as a test failure. Returns the export names that were exercised.
std::set<std::string> RunTableRoundTrip(dvrsim::MctpService& sim, const Invoker& invoke);

// The family of a method: Get and Set of one setting share it.
std::string FamilyOf(std::string_view method);

}  // namespace zopt_test
