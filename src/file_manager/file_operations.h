// The commands that change the file system or hand a file to the desktop. None replaces, empties
// or writes into an item that is already there.
#pragma once

#include "common/result.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace tovik::file_manager {

// "report.txt", then "report (2).txt" … "report (9999).txt": the first under which nothing can
// be found (a dangling link counts as nothing); the path itself when all are taken.
std::string unique_path(const std::string& path);

// The n-th numbered name of `path`: "{stem} ({n}){.ext}" in the same folder.
std::string numbered_path(const std::string& path, int n);

// Tries `create` on the path and then its numbered names, skipping names that are taken and
// moving on when `create` finds a name taken ("File exists") at the last moment, so that two
// callers racing for one free name both succeed under different names. The name used, or the
// first other failure; "a file with this name already exists" when every name is taken.
Result<std::string> claim_free_name(const std::string& path,
                                    const std::function<Result<void>(const std::string&)>& create);

// Copies a file or a whole folder tree to `target`; links are followed, and a link inside the
// tree that leads nowhere, or to a folder above the source, is copied as a link. The copy never
// enters a folder it is already inside or one it has made itself, and refuses FIFOs, sockets and
// devices with "cannot copy a special file". What was copied before a failure stays.
Result<void> copy_recursive(const std::string& source, const std::string& target);

Result<nlohmann::json> fm_open(const std::string& path);
Result<nlohmann::json> fm_new_file(const std::string& path);
Result<nlohmann::json> fm_mkdir(const std::string& path);
Result<nlohmann::json> fm_rename(const std::string& path, const std::string& name);
Result<nlohmann::json> fm_move(const std::vector<std::string>& sources, const std::string& dest);
Result<nlohmann::json> fm_copy(const std::vector<std::string>& sources, const std::string& dest);
Result<nlohmann::json> fm_trash(const std::vector<std::string>& paths);

} // namespace tovik::file_manager
