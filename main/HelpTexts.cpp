/*
 * Builds the Help menu's texts from the badge and the instrument identity. The badge picks both
 * the company name and which of the two given addresses "Web Site" opens.
 */
#include "main/HelpTexts.h"

#include "base/core/Printable.h"

namespace vm {

std::string AboutCompanyName(std::string_view badge) {
  if (badge == "VM") return "Velmora";
  if (badge == "TWK") return "Tarnwick";
  return "Unknown";
}

std::string AboutText(const AboutIdentity &id) {
  // The identity is the instrument's text: its control bytes are shown, not obeyed.
  return "Company: " + AboutCompanyName(id.badge) + "\r\nModel Number: " + Printable(id.model) +
         "\r\nSerial Number: " + std::to_string(id.serial) + "\r\nFirmware Version: " +
         Printable(id.firmware) + "\r\nFPGA Version: " + Printable(id.fpga) +
         "\r\nSoftware Version: " + id.softwareVersion;
}

std::optional<std::string> WebSiteFor(std::string_view badge, const std::string &makerUrl,
                                      const std::string &partnerUrl) {
  // This tests the same two exact badges as AboutCompanyName. Any other badge gets no address
  // rather than a default.
  if (badge == "VM") return makerUrl;
  if (badge == "TWK") return partnerUrl;
  return std::nullopt;
}

}  // namespace vm
