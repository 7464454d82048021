#include "string_list.h"

// Stub, replaced by the line document.
struct TStringList::Store {};
TStringList::TStringList() = default;
TStringList::~TStringList() = default;
void TStringList::LoadFromFile(const Text&) {}
void TStringList::SaveToFile(const Text&) const {}
int32_t TStringList::Count() const { return 0; }
Text TStringList::Get(int32_t) const { return Text(); }
void TStringList::Put(int32_t, const Text&) {}
void TStringList::Delete(int32_t) {}
void TStringList::Insert(int32_t, const Text&) {}
void TStringList::Append(const Text&) {}
void TStringList::Clear() {}
void TStringList::UseShortIndexMessage(bool) {}
