#pragma once

#include <QtGlobal>

namespace Module1 {

// Id of the card last chosen in the results grid, read by the card window. As wide as any
// whole number the catalogue can hold, so that every card listed can be handed over.
extern qint64 iIdFicha;

// The program's entry point: single instance, splash, main window.
void Main();

} // namespace Module1
