// Drag and drop onto the knob frames: a magnet dragged from the optics plot's lattice strip or
// a variable button carries its index in mime data of its own type.
#pragma once

#include <QString>
#include <optional>

class QMimeData;
class QWidget;

namespace zan {

inline constexpr const char* kElementMimeType = "application/x-zan-lattice-element";
inline constexpr const char* kVariableMimeType = "application/x-zan-variable";

enum class KnobDragKind { kElement, kVariable };

struct KnobDragItem {
  KnobDragKind kind = KnobDragKind::kElement;
  int index = -1;  // lattice element or variable index
};

// Mime data carrying the item (the caller owns it until it hands it to a drag or drop event).
QMimeData* MakeKnobMimeData(const KnobDragItem& item);
// The item in mime data, if it carries one.
std::optional<KnobDragItem> ReadKnobMimeData(const QMimeData* data);
// Starts a drag of the item from `source` (returns when it was dropped or abandoned).
void StartKnobDrag(QWidget* source, const KnobDragItem& item);

}  // namespace zan
