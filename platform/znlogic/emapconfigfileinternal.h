// Internal to the configuration file (not installed): what its zip reading and its manifest
// reading and writing share.
#pragma once

#include <QCoreApplication>

namespace EMapConfigInternal {

// Shown to the operator with the import's other messages.
struct FileText
{
    Q_DECLARE_TR_FUNCTIONS(EMapConfigFile)
};

const char FormatName[] = "zn-emap-configuration";

} // namespace EMapConfigInternal
