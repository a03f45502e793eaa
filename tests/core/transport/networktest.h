#pragma once

#include "serverprocess.h"

#include <string>
#include <vector>

// Paths of the test servers and helpers to start them for one test.
namespace networktest {

inline const std::string kPython = QUILLERY_PYTHON;
inline const std::string kSupport = QUILLERY_TEST_SUPPORT;
inline const std::string kData = QUILLERY_TRANSPORT_DATA;

// Starts scripted_smtp_server.py on host with the steps; the transcript goes to folder.
inline bool StartScripted(CServerProcess& server, const CTempFolder& folder, const std::vector<std::string>& steps,
                          const std::string& host = "127.0.0.1", const std::string& lifetime = "20") {
    std::vector<std::string> argv = {kPython, kSupport + "/scripted_smtp_server.py", folder.File("transcript"),
                                     "--host", host, "--lifetime", lifetime};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return server.Start(argv);
}

// True when this machine can listen on ::1 (some containers have no IPv6 loopback).
bool HasIpv6Loopback();

}  // namespace networktest
