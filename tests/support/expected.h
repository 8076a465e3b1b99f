// Expected report text for the profiles that the builder makes.
#pragma once

#include "run_tool.h"

#include <string>

// The header lines of the builder's default header.
inline const std::string default_header_report =
    "CMM Type signature: VELU\n"
    "Profile version number: 2.1.0\n"
    "Profile/Device Class: mntr\n"
    "(scnr = input, mntr = display, output = prtr)\n"
    "Color space: RGB \n"
    "Profile Connection Space: XYZ \n"
    "Date of first creation: 2026-12-22, 09:05:07\n"
    "acsp signature: acsp\n"
    "Primary plattform: APPL\n"
    "Embedded: 0\n"
    "Cannot be used independently from embedded: 0\n"
    "Device manufacturer: none\n"
    "Device model: none\n"
    "Transparency: 0\n"
    "Matte: 0\n"
    "Rendering intent: 0\n"
    "(0 = percpt., 1 = rel.color., 2 = sat., 3 = abs.color.)\n"
    "Illuminant of connection space:\n"
    "X = 9.642029e-001, Y = 1.000000e+000, Z = 8.249054e-001\n"
    "Profile creator: 56454C55\n";

// The whole output of a complete run: banner, size line, header, tag lines, closing line.
inline std::string complete_report(std::size_t size, const std::string &header,
                                   const std::string &tags) {
  return banner + "Profile size: " + std::to_string(size) + "\n" + header + tags +
         "Run successfully.\n";
}
