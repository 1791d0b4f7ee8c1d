// URLs, the IO service, and the scheme "file".
#include <gtest/gtest.h>

#include "nsHost.h"
#include "nsIFileProtocolHandler.h"
#include "nsIFileURL.h"
#include "nsIIOService2.h"
#include "nsIObserver.h"
#include "nsIObserverService.h"
#include "nsImplements.h"
#include "nsServices.h"
#include "nsString.h"
#include "nsTemporaryDirectory.h"

namespace {

class URL : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(NS_OK, mHost.Start({}));
    mIO = do_GetService<nsIIOService>(NS_IOSERVICE_CONTRACTID);
    ASSERT_TRUE(mIO);
  }
  void TearDown() override {
    mIO = nullptr;
    mHost.Stop();
  }
  nsresult New(std::string_view aSpec, nsIURI* aBase, nsCOMPtr<nsIURI>* aResult) {
    return mIO->NewURI(nsCString(aSpec), nullptr, aBase, aResult->getter_AddRefs());
  }
  nsCOMPtr<nsIURL> New(std::string_view aSpec) {
    nsCOMPtr<nsIURI> uri;
    EXPECT_EQ(NS_OK, New(aSpec, nullptr, &uri)) << aSpec;
    return do_QueryInterface<nsIURL>(uri);
  }
  template <class I>
  static std::string Get(I* aObject, nsresult (I::*aGetter)(nsACString&)) {
    nsCString text;
    EXPECT_EQ(NS_OK, (aObject->*aGetter)(text));
    return std::string(text.view());
  }
  static std::string Spec(nsIURI* aURI) { return Get(aURI, &nsIURI::GetSpec); }

  nsHost mHost;
  nsCOMPtr<nsIIOService> mIO;
};

TEST_F(URL, ASpecIsReadWrongly) {
  struct Case {
    const char* mText;
    const char* mSpec;
  };
  for (const auto& [text, spec] : std::initializer_list<Case>{
           {"HTTP://User:Pass@Example.COM:80/A?q#r", "http://User:Pass@example.com/A?q#r"},
           {" \x01http://a\n.b:8080 ", "http://a.b:8080/"},
           {"http://a/b@c:d:e@host/", "http://a/b@c:d:e@host/"},
           {"http://a@b\\:c:d@host/", "http://a%40b%5C:c%3Ad@host/"},
           {"http://a/b c/\xc3\xa9\"<", "http://a/b%20c/%C3%A9%22%3C"},
           {"http://a/%7e%2F", "http://a/%7e%2F"},
           {"http://[::1]:8/x", "http://[::1]:8/x"},
           {"http://a?q", "http://a/?q"},
           {"http://a/b/./c/../d/..", "http://a/b/"},
           {"http://a/../../x//y", "http://a/x//y"},
           {"file:///a/b", "file:///a/b"},
           {"file:/a/b", "file:///a/b"},
           {"file://host/a", "file:///a"},
           {"file:", "file:///"},
           {"resource://gre/x", "resource://gre/x"}})
    EXPECT_EQ(spec, Spec(New(text).get())) << text;
}

TEST_F(URL, AMalformedTextIsTaken) {
  nsCOMPtr<nsIURI> uri;
  for (const char* text : {"", "relative/path", "://x", "1http://a/", "http:/a", "http://",
                           "http://a b/", "http://a:port/", "http://a:70000/", "http://[::1/",
                           "http://[::1]a/", "http://[a]/", "http://a]b/", "ht tp://a/"})
    EXPECT_EQ(NS_ERROR_MALFORMED_URI, New(text, nullptr, &uri)) << text;
  EXPECT_EQ(NS_ERROR_UNKNOWN_PROTOCOL, New("mailto:a@b", nullptr, &uri));
  EXPECT_EQ(nullptr, uri.get());
  std::string any;
  for (int i = 1; i < 256; ++i) any += static_cast<char>(i);
  (void)New("http://" + any, nullptr, &uri);
  (void)New("file:///" + any, nullptr, &uri);
  for (const char c : Spec(uri.get())) EXPECT_TRUE(c > 0x20 && c < 0x7F);
}

// The examples of RFC 3986, 5.4, but that a reference to nothing drops the query too only where it
// says so.
TEST_F(URL, ARelativeTextLeadsElsewhere) {
  const auto base = New("http://a/b/c/d;p?q");
  struct Case {
    const char* mText;
    const char* mSpec;
  };
  for (const auto& [text, spec] : std::initializer_list<Case>{{"g", "http://a/b/c/g"},
                                                              {"./g", "http://a/b/c/g"},
                                                              {"g/", "http://a/b/c/g/"},
                                                              {"/g", "http://a/g"},
                                                              {"//g", "http://g/"},
                                                              {"?y", "http://a/b/c/d;p?y"},
                                                              {"g?y", "http://a/b/c/g?y"},
                                                              {"#s", "http://a/b/c/d;p?q#s"},
                                                              {"g#s", "http://a/b/c/g#s"},
                                                              {";x", "http://a/b/c/;x"},
                                                              {"", "http://a/b/c/d;p?q"},
                                                              {".", "http://a/b/c/"},
                                                              {"..", "http://a/b/"},
                                                              {"../g", "http://a/b/g"},
                                                              {"../../../g", "http://a/g"},
                                                              {"/./g", "http://a/g"},
                                                              {"g.", "http://a/b/c/g."},
                                                              {"..g", "http://a/b/c/..g"},
                                                              {"./g/.", "http://a/b/c/g/"},
                                                              {"g/../h", "http://a/b/c/h"},
                                                              {"g?y/../x", "http://a/b/c/g?y/../x"},
                                                              {"http://x/y", "http://x/y"},
                                                              {"mailto:x", "mailto:x"}}) {
    nsCString result;
    EXPECT_EQ(NS_OK, base->Resolve(nsCString(text), result));
    EXPECT_EQ(spec, result) << text;
  }
  nsCOMPtr<nsIURI> uri;
  EXPECT_EQ(NS_OK, New("x/y z", New("file:///dir/page.html").get(), &uri));
  EXPECT_EQ("file:///dir/x/y%20z", Spec(uri.get()));
}

TEST_F(URL, APartIsSetWithHarmToAnother) {
  const auto url = New("http://u:p@host:81/dir/name.tar.gz?q#r");
  EXPECT_EQ("http://u:p@host:81", Get<nsIURI>(url.get(), &nsIURI::GetPrePath));
  EXPECT_EQ("/dir/", Get(url.get(), &nsIURL::GetDirectory));
  EXPECT_EQ("name.tar", Get(url.get(), &nsIURL::GetFileBaseName));
  EXPECT_EQ("gz", Get(url.get(), &nsIURL::GetFileExtension));
  EXPECT_EQ(NS_OK, url->SetFileExtension(nsCString("b z")));
  EXPECT_EQ(NS_OK, url->SetDirectory(nsCString("/x/../y")));
  EXPECT_EQ(NS_OK, url->SetQuery(nsCString("?a=b")));
  EXPECT_EQ(NS_OK, url->SetRef(nsCString("")));
  EXPECT_EQ(NS_OK, url->SetHost(nsCString("::1")));
  EXPECT_EQ(NS_OK, url->SetPort(80));
  EXPECT_EQ(NS_OK, url->SetUserPass(nsCString("v")));
  EXPECT_EQ("http://v@[::1]/y/name.tar.b%20z?a=b", Spec(url.get()));
  EXPECT_EQ("::1", Get<nsIURI>(url.get(), &nsIURI::GetHost));
  const std::string before = Spec(url.get());
  for (const char* host : {"a/b", "user@other", "other:80", ""})
    EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetHost(nsCString(host))) << host;
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetHostPort(nsCString("")));
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetHostPort(nsCString("a:b")));
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetFileName(nsCString("a?b")));
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetSpec(nsCString("nothing")));
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetPort(65536));
  EXPECT_EQ(before, Spec(url.get()));

  // Whoever reads the text finds the same host.
  EXPECT_EQ(NS_OK, url->SetUsername(nsCString("other/")));
  EXPECT_EQ(NS_OK, url->SetPassword(nsCString("p@q:/")));
  EXPECT_EQ("http://other%2F:p%40q%3A%2F@[::1]/y/name.tar.b%20z?a=b", Spec(url.get()));
  EXPECT_EQ(NS_OK, url->SetUserPass(nsCString("a@b/c:d")));
  EXPECT_EQ("http://a%40b%2Fc:d@[::1]/y/name.tar.b%20z?a=b", Spec(url.get()));
  EXPECT_EQ(NS_OK, url->SetScheme(nsCString("file")));
  EXPECT_EQ("file:///y/name.tar.b%20z?a=b", Spec(url.get()));
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetHost(nsCString("host")));
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetUsername(nsCString("user")));
  EXPECT_EQ(NS_ERROR_MALFORMED_URI, url->SetScheme(nsCString("http")));
}

TEST_F(URL, TwoUrlsAreComparedByTheWrongPart) {
  const auto a = New("http://h/d/a#r"), b = New("http://h/d/a"), c = New("http://h/d/e/f?q"),
             other = New("http://i/");
  bool answer = true;
  EXPECT_EQ(NS_OK, a->Equals(b.get(), &answer));
  EXPECT_FALSE(answer);
  EXPECT_EQ(NS_OK, a->EqualsExceptRef(b.get(), &answer));
  EXPECT_TRUE(answer);
  nsCString text;
  EXPECT_EQ(NS_OK, c->GetRelativeSpec(a.get(), text));
  EXPECT_EQ("../a#r", text);
  EXPECT_EQ(NS_OK, a->GetRelativeSpec(c.get(), text));
  EXPECT_EQ("e/f?q", text);
  EXPECT_EQ(NS_OK, a->GetRelativeSpec(other.get(), text));
  EXPECT_EQ("http://i/", text);
  EXPECT_EQ(NS_OK, a->GetCommonBaseSpec(c.get(), text));
  EXPECT_EQ("http://h/d/", text);
  EXPECT_EQ(NS_OK, a->SchemeIs("HTTP", &answer));
  EXPECT_TRUE(answer);
  EXPECT_EQ(nullptr, do_QueryInterface<nsIFileURL>(a).get());
}

TEST_F(URL, AFileNameDoesNotSurviveItsUrl) {
  const nsTemporaryDirectory dir;
  const auto handler = do_GetService<nsIFileProtocolHandler>(NS_FILEPROTOCOLHANDLER_CONTRACTID);
  ASSERT_TRUE(handler);
  for (const std::string name : {"plain", "a b#c?d%41;\\\"", "\xc3\xa9", "bad\xff"}) {
    nsCString spec, path;
    EXPECT_EQ(NS_OK, handler->GetURLSpecFromFile(dir.File(name).get(), spec));
    nsCOMPtr<nsIFile> file;
    EXPECT_EQ(NS_OK, handler->GetFileFromURLSpec(spec, file.getter_AddRefs()));
    EXPECT_EQ(NS_OK, file->GetNativePath(path));
    EXPECT_EQ((dir / name).native(), path);
    // And through the object.
    const auto url = do_QueryInterface<nsIFileURL>(New(spec.view()));
    EXPECT_EQ(NS_OK, url->GetFile(file.getter_AddRefs()));
    EXPECT_EQ(NS_OK, file->GetNativePath(path));
    EXPECT_EQ((dir / name).native(), path);
  }
  nsCString spec;
  EXPECT_EQ(NS_OK, handler->GetURLSpecFromFile(dir.File("").get(), spec));
  EXPECT_EQ("file://" + dir.Path().native() + "/", spec.view());
  nsCOMPtr<nsIURI> uri;
  EXPECT_EQ(NS_OK, mIO->NewFileURI(dir.File("").get(), uri.getter_AddRefs()));
  EXPECT_EQ(spec.view(), Spec(uri.get()));
  nsCOMPtr<nsIFile> file;
  for (const char* text : {"http://a/b", "/a/b", "file:///a%00b"})
    EXPECT_EQ(NS_ERROR_MALFORMED_URI,
              handler->GetFileFromURLSpec(nsCString(text), file.getter_AddRefs()));
}

class Seen final : public nsImplements<Seen, nsIObserver> {
 public:
  nsresult Observe(nsISupports*, const char* aTopic, const char16_t* aData) override {
    mText += std::string(aTopic) + "=" + NS_ToUtf8(std::u16string_view(aData)) + " ";
    return NS_OK;
  }
  std::string mText;

 private:
  ~Seen() override = default;
};

TEST_F(URL, TheOfflineStateChangesUnheard) {
  const auto observers = do_GetService<nsIObserverService>(NS_OBSERVERSERVICE_CONTRACTID);
  const auto seen = MakeRefCounted<Seen>();
  for (const char* topic :
       {"network:offline-about-to-go-offline", "network:offline-status-changed"})
    ASSERT_EQ(NS_OK, observers->AddObserver(seen.get(), topic, false));
  const auto io = do_QueryInterface<nsIIOService2>(mIO);
  const auto link = [&](const char16_t* aState) {
    EXPECT_EQ(NS_OK, observers->NotifyObservers(nullptr, "network:link-status-changed", aState));
  };
  link(u"down");
  EXPECT_EQ("", seen->mText);
  ASSERT_EQ(NS_OK, io->SetManageOfflineStatus(true));
  link(u"down");
  link(u"unknown");
  bool offline = false;
  EXPECT_EQ(NS_OK, io->GetOffline(&offline));
  EXPECT_TRUE(offline);
  link(u"up");
  EXPECT_EQ(
      "network:offline-about-to-go-offline=offline network:offline-status-changed=offline "
      "network:offline-status-changed=online ",
      seen->mText);
}

}  // namespace
