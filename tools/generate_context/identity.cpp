/*
 * Reads identity.json from the manifest directory and rejects any key beyond the expected ones. It
 * checks that the version parses as a semantic version and that the identifier is a reverse-domain
 * name. It then reads the package's name, authors, description and icon list. Each failure reports
 * a dotted location such as "manifest/identity.json.version".
 */
#include "identity.h"

#include "manifest_json.h"
#include "update/semantic_version.h"

namespace quorvell::tools {

namespace {

// Reverse-domain: at least two dot-separated labels of lower-case letters,
// digits and inner hyphens. It names the page's data directory, so it must
// also be a plain file name.
void check_identifier(const std::string& identifier, const std::string& where) {
  // Walks the identifier label by label, from each start to the next dot or to the end.
  std::size_t labels = 0, start = 0;
  while (true) {
    const std::size_t dot = identifier.find('.', start);
    const std::string label = identifier.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Catches a leading, trailing or doubled dot, as in "com..app", and also an empty identifier.
    if (label.empty()) fail(where, "\"" + identifier + "\" has an empty label");
    for (char c : label)
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
        fail(where, "\"" + identifier + "\" may hold only a-z, 0-9, \"-\" and \".\"");
    if (label.front() == '-' || label.back() == '-')
      fail(where, "\"" + identifier + "\": a label starts or ends with \"-\"");
    ++labels;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // For example "app" has one label and fails, while "com.example.app" has three and passes.
  if (labels < 2) fail(where, "\"" + identifier + "\" is not a reverse-domain name");
}

}  // namespace

IdentityFile read_identity(const std::filesystem::path& dir) {
  const std::string where = "manifest/identity.json";
  const json root = read_json(dir / "identity.json");
  only_keys(root, where, {"productName", "version", "identifier", "package"});
  IdentityFile identity;
  identity.product_name = string_member(root, "productName", where);
  identity.version = string_member(root, "version", where);
  // The parser's own error text is appended to the message.
  if (auto parsed = quorvell::update::SemanticVersion::parse(identity.version); !parsed)
    fail(where + ".version", "\"" + identity.version + "\" is not a semantic version: " + parsed.error());
  identity.identifier = string_member(root, "identifier", where);
  check_identifier(identity.identifier, where + ".identifier");

  const std::string package_where = where + ".package";
  const json& package = member(root, "package", where);
  only_keys(package, package_where, {"name", "authors", "description", "icons"});
  identity.package.name = string_member(package, "name", package_where);
  identity.package.authors = string_member(package, "authors", package_where);
  identity.package.description = string_member(package, "description", package_where);
  identity.package.icons = string_array(member(package, "icons", package_where), package_where + ".icons");
  return identity;
}

}  // namespace quorvell::tools
