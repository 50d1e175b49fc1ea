// The views of the instance's live sessions: sys.dm_exec_sessions, sys.dm_exec_connections
// and sys.dm_exec_requests (session_views.cpp). Internal to the translator.
#pragma once

#include <optional>
#include <string_view>

#include "engine/catalog/catalog_views.h"
#include "engine/translate/translator.h"

namespace engine {

// The view `owner.name` names, its rows bound into `tr`'s statement; nullopt for any other name.
std::optional<CatalogView> sessionView(Translator& tr, std::string_view owner, std::string_view name);

}  // namespace engine
