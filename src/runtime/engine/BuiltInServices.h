#pragma once

namespace corvane::core {
class ServiceSource;
}

namespace corvane::runtime {

// The composition root: one registration call per subsystem that offers implementations of an
// extension point, in precedence order.
void registerBuiltInServices(core::ServiceSource& source);

// The source printer where diagnostics, the watchdog's report and injected positions print nodes.
void installSourcePrinters();

// Hands the root to the runtime and installs the runtime types, once for the process. Every
// engine calls it when it starts; repeated calls do nothing.
void installBuiltInServices();

}  // namespace corvane::runtime
