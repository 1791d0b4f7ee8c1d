// The parts of a hierarchical URL, and the text operations on them. No interfaces here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "nsError.h"

/// scheme://user:password@host:port/path?query#ref, all parts escaped as they stand in the text.
/// The path starts with "/" and has no "." and ".." in it.
struct nsURLParts {
  std::string mScheme;  // lower case
  std::string mUser;
  std::optional<std::string> mPassword;
  std::string mHost;   // lower case; with brackets for an IPv6 address
  int32_t mPort = -1;  // -1: the scheme's own
  std::string mPath = "/";
  std::optional<std::string> mQuery, mRef;

  /// NS_ERROR_MALFORMED_URI, and nothing changes. White space around the text and line ends in it
  /// are dropped; what may not stand in a URL as it is, is escaped. For the scheme "file" an
  /// authority is ignored, and the slashes before it may be missing.
  nsresult Parse(std::string_view aSpec);
  /// This and the next: NS_ERROR_MALFORMED_URI, and nothing changes, for the scheme "file" too,
  /// which has no authority.
  nsresult ParseAuthority(std::string_view aAuthority);
  nsresult ParseHost(std::string_view aHost);
  /// "[/]path?query#ref".
  nsresult ParsePath(std::string_view aPath);
  /// The URL that a relative text means here. The text may be a whole URL itself.
  nsresult Resolve(std::string_view aRelative, nsURLParts* aResult) const;

  std::string UserPass() const;
  std::string HostPort() const;
  std::string PrePath() const;
  std::string PathQuery() const;  // without the reference
  std::string Spec() const;

  /// Where the file name starts in the path.
  size_t NameOffset() const { return mPath.rfind('/') + 1; }
  bool IsFile() const { return mScheme == "file"; }
};

/// The port that a scheme has when none is given; -1 when the scheme is not known.
int32_t NS_DefaultPort(std::string_view aScheme);
/// The scheme at the head of a text, lower case; NS_ERROR_MALFORMED_URI if there is none.
nsresult NS_ExtractScheme(std::string_view aSpec, std::string* aScheme);
/// Escapes everything but letters, digits and the marks that may stand in a path. Any bytes.
std::string NS_EscapePath(std::string_view aPath);
/// Escapes what would end a user name or password, or could not stand there; escapes stay.
std::string NS_EscapeUserInfo(std::string_view aText);
/// Turns %XX into bytes; what looks otherwise stays.
std::string NS_Unescape(std::string_view aText);
