#pragma once

namespace velmora
{

class VLRenderEngineAttributes;

/** Registers one factory per operator kind with the attributes, in the engine's order:
    0xB70006, 0xB70005, 0xB70002, 0xB70009, 0xB70007, 0xB70003, 0xB70004, 0xB70008, 0xB70001,
    0xB7000B, then 0xB7000C to 0xB7001B rising. Each registration also makes the kind's
    prototype. Called once, while the engine is built, before any other thread knows it.

    The one place that knows every kind: the kinds themselves include only the table in
    network/VLOperatorKinds.h. */
void registerOperatorKinds(VLRenderEngineAttributes& attributes);

} // namespace velmora
