// The group table: the model's list of named groups, newest first, and during a load the index
// of those groups by name that the two passes select with. No OpenGL here.
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "model/obj_load_state.h"

namespace {

// Zeroed by calloc, the group starts with no triangles and a null index array; the model owns it
// and its name copy, and ReleaseObjModel frees both.
ObjGroup* NewGroup(ObjModel* model, std::string_view name) {
    ObjGroup* group = static_cast<ObjGroup*>(std::calloc(1, sizeof(ObjGroup)));
    char* copy = static_cast<char*>(std::malloc(name.size() + 1));
    if (!group || !copy) {
        std::free(group);
        std::free(copy);
        return nullptr;
    }
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = '\0';
    group->name = copy;
    group->next = model->groups;
    model->groups = group;
    ++model->groupCount;
    return group;
}

}  // namespace

void SelectGroupForCounting(LoadState& s, std::string_view name) {
    auto it = s.groupsByName.find(name);
    if (it != s.groupsByName.end()) {
        s.current = &it->second;
        return;
    }
    ObjGroup* group = NewGroup(s.model, name);
    if (!group) {
        s.outOfMemory = true;
        s.current = nullptr;
        return;
    }
    // The key views the group's own name copy, so it does not depend on the caller's buffer.
    // Pointers to unordered_map elements survive rehashing, so s.current stays valid while groups
    // are added.
    auto added = s.groupsByName.emplace(std::string_view(group->name, name.size()), GroupSlot{group, 0});
    s.current = &added.first->second;
}

void SelectGroupForFilling(LoadState& s, std::string_view name) {
    auto it = s.groupsByName.find(name);
    // A name the count did not meet leaves current null; no group is created here, because the
    // index arrays are already sized.
    s.current = (it != s.groupsByName.end()) ? &it->second : nullptr;
}

ObjGroup* FindGroup(ObjModel* model, const char* name) {
    for (ObjGroup* group = model->groups; group; group = group->next) {
        if (std::strcmp(group->name, name) == 0) return group;
    }
    return nullptr;
}
