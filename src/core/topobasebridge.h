#pragma once

namespace core {

// The maker's Topobase bridge is installed apart from the program, which ships without it.
// Tells the planner that it is not installed on this computer (box "Topobase").
void tellTopobaseBridgeMissing();

} // namespace core
