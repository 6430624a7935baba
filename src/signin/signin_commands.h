// The five sign-in commands in the dispatcher's table: tovik_signin_state, tovik_signin_mint,
// tovik_signin_share, tovik_signin_forget and tovik_signin_forget_here.
#pragma once

#include "main/dispatcher.h"

#include <string>
#include <vector>

namespace tovik::signin {

void add_signin_commands(std::vector<app::Command>& table, const std::string& panel_url);

} // namespace tovik::signin
