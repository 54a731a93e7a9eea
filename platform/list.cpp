// The ordered list: append at the end, traverse in insertion order.
#include "platform/platform.h"

void TList::AddLast(Object* object) { items_.emplace_back(object); }

TListEnum TList::ObjectEnumerator() const { return TListEnum(*this); }

bool TListEnum::HasNext() const { return next_ < list_->items_.size(); }

Object* TListEnum::NextObject() { return list_->items_[next_++].get(); }
