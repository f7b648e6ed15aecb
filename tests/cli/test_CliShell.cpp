// zelvo in a real shell: pipes, redirections, devices, overwrite protection, many
// files at once, messages that name the file, and the completions, each case a
// line of bash run as it would be typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/cli/CliRunner.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;
using zelvo::testing::Slurp;

namespace {

struct ShellResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CliShell : public ::testing::Test {
 protected:
  zelvo::testing::TempFolder folder{"zelvo-shell"};
  const fs::path dir = folder.Path();
  void SetUp() override {
    std::string text;
    while (text.size() < 40'000) text += "a line that zlib shrinks, piped from one zelvo to the next;\n";
    Write("f", text);
  }
  void Write(const std::string& name, const std::string& bytes) { std::ofstream(dir / name, std::ios::binary) << bytes; }
  std::string Read(const std::string& name) { return Slurp(dir / name); }
  // Runs `script` with bash in the test's folder, `zelvo` being the built program.
  ShellResult Sh(const std::string& script) {
    const std::string command = "cd '" + dir.string() + "' && zelvo() { '" + std::string(ZELVO_EXE) +
                                "' \"$@\"; } && { " + script + " ; } >.out 2>.err </dev/null";
    const std::string line = "bash -c " + Quote(command);
    ShellResult r;
    const int status = std::system(line.c_str());
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = Read(".out");
    r.err = Read(".err");
    return r;
  }
  static std::string Quote(const std::string& text) {
    std::string q = "'";
    for (const char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
};

TEST_F(CliShell, StreamsDevicesAndOverwrite) {
  ASSERT_EQ(Sh("zelvo encode zlib f ref.zlv").exitCode, 0);
  const std::string encoded = Read("ref.zlv");
  struct Case {
    const char* script;
    int exitCode;
    const char* file;      // a file to compare afterwards ("" for none)
    std::string expected;  // its content
    const char* err;       // a part of standard error ("" for an empty one)
  };
  const std::vector<Case> cases = {
      {"cat f | zelvo encode zlib - - | zelvo decode zlib - - > back", 0, "back", Read("f"), ""},
      {"echo old > log && zelvo encode zlib f /dev/stdout >> log", 0, "log", "old\n" + encoded, ""},
      {"zelvo encode zlib f /dev/stdout > redirected", 0, "redirected", encoded, ""},
      {"zelvo encode zlib f - > dashed", 0, "dashed", encoded, ""},
      {"zelvo decode zlib ref.zlv /proc/self/fd/1 | cat > piped", 0, "piped", Read("f"), ""},
      {"zelvo encode -v zlib f verbose.zlv > so", 0, "so", "", "zlib: 40"},
      {"echo keep > kept && zelvo encode zlib f kept", 1, "kept", "keep\n",
       "zelvo: kept: OUTPUT exists; use -f to replace it"},
      {"echo keep > forced && zelvo encode -f zlib f forced", 0, "forced", encoded, ""},
      {"cp f same && zelvo encode zlib same same -f", 0, "same", encoded, ""},
      {"echo A > one && zelvo --classic-messages encode zlib one one.zlv", 1, "", "",
       "zelvo: one: ZLib Compress Error: Target length is greater than source length"},
      {"zelvo decode shuffle ref.zlv x", 1, "", "", "hint: it begins with the tag of ZLib (50)"},
      {"zelvo --classic-messages decode zlib missing x", 1, "", "", "zelvo: missing: No such file"},
      {"head -c 16000001 /dev/zero | zelvo --classic-messages encode zlib - big", 1, "", "",
       "zelvo: -: Open File Error: Sorry, this version do not allow file size over than 16MBytes"},
      {"head -c 5000 /dev/zero | zelvo encode zlib - - | zelvo decode --max-size 4K zlib - -", 1, "", "",
       "larger than the limit of 4,096 bytes"},
      {"zelvo frobnicate", 2, "", "", "unknown subcommand \"frobnicate\"; the subcommands are encode, decode"},
      {"zelvo encode --bogus zlib f x", 2, "", "", "zelvo: The following argument was not expected: --bogus\n"},
      {"zelvo decode zlib", 2, "", "", "zelvo: FILE is required\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ShellResult r = Sh(c.script);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (*c.file) {
      EXPECT_TRUE(Read(c.file) == c.expected) << Read(c.file).size() << " bytes";
    }
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
  // Reports never go to standard output; the data alone does.
  const ShellResult v = Sh("zelvo auto-decode -v ref.zlv - | cmp - f");
  EXPECT_EQ(v.exitCode, 0) << v.out << v.err;
  EXPECT_NE(v.err.find("50  zlib"), std::string::npos);
  EXPECT_EQ(Sh("zelvo --version").out, "zelvo 0.2.45\n");
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(ZELVO_SANITIZED)
TEST_F(CliShell, AStreamPastTheLimitIsRefusedWithinAboutTheLimitOfMemory) {
  // 150,000,000 bytes piped against a limit of 100 MiB, in an address space of
  // 135,000 KB: a buffer grown by doubling would need 150 MB or more at once.
  const ShellResult r =
      Sh("head -c 150000000 /dev/zero | (ulimit -v 135000 && zelvo --classic-messages decode --max-size 100M zlib - x)");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("zelvo: -: Open File Error: Source is larger than the limit of 104,857,600 bytes"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(dir / "x"));
}
#endif

TEST_F(CliShell, AStreamPastTheOpenLimitIsRefusedAsTheWindowRefusesIt) {
  // Only a regular file can be read twice, for its sample and its blocks.
  const ShellResult r = Sh("head -c 16000001 /dev/zero | zelvo --classic-messages encode zlib - x");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Sorry, this version do not allow file size over than 16MBytes"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST_F(CliShell, EncodedDataIsNotWrittenToATerminal) {
  // `script` gives the command a terminal as its standard output.
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script is not installed";
  const ShellResult r = Sh("script -qec \"'" + std::string(ZELVO_EXE) + "' encode zlib f -\" /dev/null");
  EXPECT_NE(r.out.find("encoded data is not written to a terminal; use -f to force it"), std::string::npos) << r.out;
  // The terminal named by a path is refused alike, and nothing of the data reaches it.
  for (const char* path : {"/dev/tty", "\\$(tty)"}) {
    SCOPED_TRACE(path);
    const ShellResult named = Sh("script -qec \"'" + std::string(ZELVO_EXE) + "' encode zlib f " + path + "\" /dev/null");
    EXPECT_EQ(named.exitCode, 1) << named.out;
    EXPECT_NE(named.out.find(": encoded data is not written to a terminal; use -f to force it"), std::string::npos)
        << named.out;
    EXPECT_EQ(named.out.find("ZLV"), std::string::npos) << named.out;
  }
}

TEST_F(CliShell, ManyFilesIntoAFolder) {
  std::string script = "mkdir in &&";
  for (int i = 0; i < 40; ++i) script += " head -c " + std::to_string(2000 + 97 * i) + " f > in/" + std::to_string(i) + ".txt &&";
  script += " zelvo encode zlib in/*.txt -o enc -j 4 && zelvo decode zlib enc/*.zlv -o dec -j 4 &&";
  script += " zelvo auto-decode enc/*.zlv -o auto -j 3 && for n in in/*.txt; do cmp \"$n\" dec/${n#in/} && cmp \"$n\" auto/${n#in/}; done";
  const ShellResult r = Sh(script);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "enc"), {}), 40);
  EXPECT_TRUE(fs::exists(dir / "enc" / "7.txt.zlv"));

  // A refused file is named; with --stop-on-error nothing after it is started.
  Write("tiny", "A");
  const ShellResult stop = Sh("zelvo --classic-messages encode zlib tiny in/1.txt -o stop -j 1 --stop-on-error");
  EXPECT_EQ(stop.exitCode, 1);
  EXPECT_NE(stop.err.find("zelvo: tiny: ZLib Compress Error"), std::string::npos) << stop.err;
  EXPECT_FALSE(fs::exists(dir / "stop" / "1.txt.zlv"));
  // --keep-going, which the default does now, is still taken.
  const ShellResult going = Sh("zelvo --classic-messages encode zlib tiny in/1.txt missing -o going --keep-going --suffix .z");
  EXPECT_EQ(going.exitCode, 1);
  EXPECT_TRUE(fs::exists(dir / "going" / "1.txt.z"));
  EXPECT_NE(going.err.find("zelvo: missing: No such file"), std::string::npos) << going.err;
  // Decoding strips the suffix, or appends .out to a name without it.
  ASSERT_EQ(Sh("cp going/1.txt.z plain && zelvo decode zlib going/1.txt.z plain -o back --suffix .z").exitCode, 0);
  EXPECT_TRUE(fs::exists(dir / "back" / "1.txt"));
  EXPECT_TRUE(fs::exists(dir / "back" / "plain.out"));
  EXPECT_EQ(Sh("zelvo encode zlib in/1.txt in/2.txt out.zlv").exitCode, 2);  // INPUT OUTPUT, or -o DIR
  // Two files of one name from two folders, written side by side: the later is
  // refused and named, the earlier's output is kept, with -f too.
  for (const char* force : {"", "-f"}) {
    SCOPED_TRACE(force);
    const ShellResult twice = Sh("mkdir -p other && head -c 3000 f > other/1.txt && rm -rf same && "
                                 "zelvo encode zlib in/1.txt other/1.txt -o same -j 2 --keep-going " + std::string(force));
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("zelvo: other/1.txt: same/1.txt.zlv is also the OUTPUT of in/1.txt"), std::string::npos)
        << twice.err;
    EXPECT_EQ(Sh("zelvo decode zlib same/1.txt.zlv - | cmp - in/1.txt").exitCode, 0);
  }
}

TEST_F(CliShell, MessagesInPlainWordsNameTheFile) {
  ASSERT_EQ(Sh("zelvo encode zlib f ref.zlv && zelvo crc add ref.zlv ref.crc").exitCode, 0);
  Write("odd.zlv", std::string("\x9A\x5A\x4C\x56rest", 8));
  struct Case {
    const char* script;
    int exitCode;
    const char* err;  // the whole of standard error
  };
  const std::vector<Case> cases = {
      {"zelvo encode zlib missing x", 1, "zelvo: missing: no such file\n"},
      {"echo A > one && zelvo encode zlib one one.zlv", 1,
       "zelvo: one: zlib: the result would not be smaller than the input\n"},
      {"zelvo decode rle ref.zlv x", 1,
       "zelvo: ref.zlv: rle: it does not begin with this method's format tag\n"
       "zelvo: ref.zlv: hint: it begins with the tag of ZLib (50); zelvo auto-decode undoes any stack of methods\n"},
      {"zelvo decompress odd.zlv", 1, "zelvo: odd.zlv: not a Zelvo file (unknown format type 0x9A)\n"},
      {"zelvo auto-decode ref.crc x", 1,
       "zelvo: ref.crc: not a Zelvo file (no format tag)\n"
       "zelvo: ref.crc: hint: --remove-crc drops a checksum word in front of the first tag\n"},
      {"zelvo crc check f", 1, "zelvo: f: the first four bytes are not the checksum word of the rest\n"},
      {"zelvo crc add ref.crc again", 1, "zelvo: ref.crc: the bytes already begin with their checksum word"},
      {"head -c 16000001 /dev/zero | zelvo encode zlib - big", 1,
       "zelvo: -: larger than 16,000,000 bytes, the most a file to encode may have\n"},
      {"zelvo bench missing", 1, "zelvo: missing: no such file\n"},
      {"zelvo search missing", 1, "zelvo: missing: no such file\n"},
      {"zelvo search - < /dev/null", 1, "zelvo: - is empty, nothing to search\n"},
      // The window's own words, title and text, as they were.
      {"zelvo --classic-messages crc check f", 1,
       "zelvo: f: Source CRC Invalid / Incorrect: Source has an incorrect CRC\n\nOr\n\nCRC code is not exist\n"},
      {"zelvo decompress --classic-messages odd.zlv", 1,
       "zelvo: odd.zlv: it does not begin with the tag of a method; not a file zelvo compress wrote\n"},
      {"zelvo auto-decode ref.crc x --classic-messages", 1,
       "zelvo: ref.crc: Auto Decode / DeCompress Error : Unknow Format Type\n\nMaybe CRC is existed, so it have to be "
       "removed first\n\nDo you want to try remove CRC ?\n"
       "zelvo: ref.crc: hint: --remove-crc drops a checksum word in front of the first tag\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    const ShellResult r = Sh(c.script);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.substr(0, std::string(c.err).size()), c.err) << r.err;
  }
  // What is asked for goes to standard output in the same words.
  const ShellResult check = Sh("zelvo crc check ref.crc");
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("ref.crc: checksum word "), std::string::npos) << check.out;
  EXPECT_NE(check.out.find(" is correct\n"), std::string::npos) << check.out;
  // Standard input is measured and searched like a file, named "-".
  const ShellResult bench = Sh("zelvo bench --sizes-only --csv - < f");
  EXPECT_EQ(bench.exitCode, 0) << bench.err;
  EXPECT_NE(bench.out.find("\n-,"), std::string::npos) << bench.out.substr(0, 300);
  const ShellResult search = Sh("zelvo search --depth 1 --csv - < f");
  EXPECT_EQ(search.exitCode, 0) << search.err;
}

TEST_F(CliShell, ABatchGoesOnAfterARefusedFileWhateverTheJobs) {
  // A refused file in the middle: a tiny one the encoder refuses, and a missing one.
  std::string files;
  for (int i = 0; i < 8; ++i) {
    if (i == 3) files += " tiny missing";
    Write("in" + std::to_string(i), Read("f").substr(0, 1000 + 100 * i));
    files += " in" + std::to_string(i);
  }
  Write("tiny", "A");
  std::vector<std::vector<std::string>> written;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string out = std::string("out") + jobs;
    const ShellResult r = Sh("zelvo encode zlib" + files + " -o " + out + " -j " + jobs);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("zelvo: tiny: zlib: the result would not be smaller than the input\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("zelvo: missing: no such file\n"), std::string::npos) << r.err;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / out)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    written.push_back(names);
    EXPECT_EQ(names.size(), 8u);
    // With --stop-on-error the files before the refused one are written, and only they.
    const std::string stopped = std::string("stopped") + jobs;
    const ShellResult stop = Sh("zelvo encode zlib" + files + " -o " + stopped + " -j " + jobs + " --stop-on-error");
    EXPECT_EQ(stop.exitCode, 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / stopped), {}), 3) << stop.err;
    EXPECT_EQ(stop.err.find("missing"), std::string::npos) << stop.err;
  }
  EXPECT_EQ(written[0], written[1]);
  // Several FILEs of crc get: each word, and a missing file named without stopping the others.
  const ShellResult words = Sh("zelvo crc get in0 missing in1");
  EXPECT_EQ(words.exitCode, 1);
  EXPECT_EQ(words.err, "zelvo: missing: no such file\n");
  ASSERT_EQ(words.out.size(), 2 * (8 + 2 + 3 + 1)) << words.out;
  EXPECT_EQ(words.out.substr(8, 6), "  in0\n");
  EXPECT_EQ(words.out.substr(22, 6), "  in1\n");
  EXPECT_EQ(Sh("zelvo crc check in0 in1").exitCode, 2);
}

TEST_F(CliShell, MachineReadableOutputAndCompletions) {
  const ShellResult methods = Sh("zelvo methods --csv");
  ASSERT_EQ(methods.exitCode, 0);
  EXPECT_EQ(methods.out.substr(0, methods.out.find('\n')), "type,name,method,menu,enabled,auto_decodable,parameters");
  EXPECT_NE(methods.out.find("\n04,sort-swap,Sort & Swap,Sort & Swap,yes,yes,\n"), std::string::npos) << methods.out;
  EXPECT_NE(methods.out.find("\n42,x100-hybrid,X100 Hybrid,Compression > X100 Hybrid,no,no,\n"), std::string::npos);
  EXPECT_NE(methods.out.find("\n61,delta,Delta,Transform > Delta,yes,yes,delta:W order=1..4 dist>=1 be|le head=\n"),
            std::string::npos)
      << methods.out;

  Write("a,b.bin", "AAAB");
  Write("c.bin", "xy");
  const ShellResult stats = Sh("zelvo stats --csv a,b.bin c.bin");
  ASSERT_EQ(stats.exitCode, 0) << stats.err;
  EXPECT_NE(stats.out.find("\n\"a,b.bin\",ranked,1,66,1\n"), std::string::npos);
  EXPECT_NE(stats.out.find("\nc.bin,length,,,2\n"), std::string::npos);
  const ShellResult text = Sh("zelvo stats a,b.bin c.bin");
  EXPECT_NE(text.out.find("a,b.bin:\nLength:"), std::string::npos);
  EXPECT_NE(text.out.find("order-0 size 1 bytes"), std::string::npos) << text.out.substr(0, 200);
  EXPECT_EQ(Sh("zelvo crc get c.bin").out, "00007978  c.bin\n");

  // The bash completion, made by the build from the parser's own definitions.
  const std::string bash = std::string(ZELVO_COMPLETION_DIR) + "/zelvo.bash";
  auto complete = [&](const std::string& words) {
    return Sh("source '" + bash + "' && COMP_WORDS=(" + words + ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && " +
              "_zelvo && printf '%s\\n' \"${COMPREPLY[@]}\"")
        .out;
  };
  EXPECT_EQ(complete("zelvo enc"), "encode\n");
  EXPECT_NE(complete("zelvo encode z").find("zlib\n"), std::string::npos);
  EXPECT_EQ(complete("zelvo encode rle,shu"), "rle,shuffle\n");
  EXPECT_EQ(complete("zelvo encode rle,bit-p"), "rle,bit-planes\nrle,bit-planes:1\nrle,bit-planes:2\nrle,bit-planes:4\n"
                                                "rle,bit-planes:8\n");
  // As bash splits "delta:" at its colon: the replies are what follows it.
  EXPECT_EQ(Sh("source '" + bash + "' && COMP_WORDS=(zelvo encode delta :) && COMP_CWORD=3 && " +
               "COMP_LINE='zelvo encode delta:' && COMP_POINT=19 && _zelvo && printf '%s\\n' \"${COMPREPLY[@]}\"")
                .out,
            "1\n2\n4\n8\n");
  EXPECT_EQ(complete("zelvo decode del"), "delta\n");
  EXPECT_EQ(complete("zelvo crc ch"), "check\n");
  EXPECT_NE(complete("zelvo decode --f").find("--force\n"), std::string::npos);
  EXPECT_NE(complete("zelvo --max-size 1G au").find("auto-decode\n"), std::string::npos);
  // A flag takes no value: the word after it is a file again; an option's value is not.
  EXPECT_NE(complete("zelvo decode -f zlib ''").find("f\n"), std::string::npos);
  EXPECT_EQ(complete("zelvo auto-decode --max-steps ''"), "\n");  // nothing offered
  // After --then the back-ends with their levels; compress stores only those that are methods.
  const std::string measured = complete("zelvo bench --then ''");
  for (const char* backend : {"zlib:9\n", "libdeflate:12\n", "zstd:22\n", "xz:9e\n", "brotli:11\n"})
    EXPECT_NE(measured.find(backend), std::string::npos) << backend;
  EXPECT_EQ(measured.find("zstd:23\n"), std::string::npos);
  EXPECT_NE(complete("zelvo compress --then x").find("xz:6e\n"), std::string::npos);
  EXPECT_EQ(complete("zelvo compress --then lib"), "\n");
  EXPECT_EQ(Sh("source '" + bash + "' && COMP_WORDS=(zelvo search --then zstd : 2) && COMP_CWORD=5 && " +
               "COMP_LINE='zelvo search --then zstd:2' && COMP_POINT=26 && _zelvo && printf '%s\\n' \"${COMPREPLY[@]}\"")
                .out,
            "2\n20\n21\n22\n");
  // The value of -o is no positional word: the recipe is still expected after it.
  EXPECT_NE(complete("zelvo encode -o enc rle,shu").find("rle,shuffle\n"), std::string::npos);
  EXPECT_NE(complete("zelvo decode -o dec del").find("delta\n"), std::string::npos);
  EXPECT_NE(complete("zelvo encode -j 4 z").find("zlib\n"), std::string::npos);
  const std::string zsh = Slurp(fs::path(ZELVO_COMPLETION_DIR) / "_zelvo");
  EXPECT_EQ(zsh.rfind("#compdef zelvo\n", 0), 0u);
  EXPECT_NE(zsh.find("zlib zstd xz brotli rle"), std::string::npos);
  EXPECT_NE(zsh.find("{-f,--force}'[replace an existing OUTPUT; write encoded data to a terminal]' "), std::string::npos);
  if (std::system("command -v zsh >/dev/null 2>&1") == 0) {
    EXPECT_EQ(Sh("zsh -n '" + std::string(ZELVO_COMPLETION_DIR) + "/_zelvo'").exitCode, 0);
  }
}

}  // namespace
