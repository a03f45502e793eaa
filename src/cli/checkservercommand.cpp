/*
 * Tries out an SMTP server with the account a user would send with, printing each step and its
 * answer. Settings supply the defaults and options override them; the server address and the
 * account are settled before the server is contacted. Bad input therefore exits with kExitUsage,
 * while a failed server check exits with kExitFailed.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "cliaccount.h"
#include "clicommon.h"
#include "settings/settingsaccess.h"
#include "settings/transportsettings.h"
#include "transport/sendmail.h"
#include "transport/serveraddress.h"

int RunCheckServer(const std::vector<std::string>& args)
{
    CliArguments parsed;
    std::vector<OptionSpec> options = {{"server", true}};
    options.insert(options.end(), kAccountOptions.begin(), kAccountOptions.end());
    if (!ParseOrReport("check-server", args, options, 0, 0, parsed))
        return kExitUsage;

    std::string server;
    std::string sender;
    (void)LoadTransportSettings(server, sender);
    server = parsed.Value("server").value_or(server);
    std::string error;
    CServerAddress address;
    // Tested before parsing, so that a missing server gets a hint on where to set one.
    if (server.empty())
        return UsageError("check-server", "no server: give --server or set one in the Options");
    if (!ParseServerSetting(server, &address, &error)) {
        PrintError(server + ": " + error);
        return kExitUsage;
    }
    CTransportConfig config;
    config.server = server;
    config.timeout = std::chrono::seconds(ReadInt(settings::kSocketTimeout));
    // Comes after the address check because it may run the password command or query the secret
    // store, which a mistyped server should not trigger.
    if (!BuildCliAccount(parsed, &config.account, &error))
        return UsageError("check-server", error);

    // Flushes after each step, so that an answer is visible while the next step is still waiting,
    // even when stdout is a pipe.
    const auto print = [](const std::string& step, const std::string& answer) {
        const std::string line = step + ": " + answer + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    };
    if (!CheckSmtpServer(config, print, &error)) {
        PrintError(error);
        return kExitFailed;
    }
    return kExitOk;
}
