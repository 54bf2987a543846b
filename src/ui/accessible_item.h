#pragma once
// What assistive tools are told about the views' items, mended where Qt Quick 6.4 falls short:
// - its controls put their own role back over `Accessible.role` whenever accessibility starts, so
//   a control that is something else (a list item, a check box) states it in an int property
//   `accessibleRole` holding an `Accessible` role;
// - it reports no item disabled, so an item that is not enabled, by itself or through a parent
//   (the panel under an open overlay), is reported disabled and not focusable, and a change of it
//   is announced.
// Install before the first view is made; installing again changes nothing.

namespace tallyfern {

void installAccessibleItems();

}  // namespace tallyfern
