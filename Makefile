# Front door: `make demo` and `make test` set up the machine, build and run.
BUILD    ?= build
ASAN     ?= build-asan
FUZZ     ?= build-fuzz
TSAN     ?= build-tsan
JOBS     ?= $(shell nproc)
# make test and make demo build optimised as a release is, so a warning only -O3 raises stops
# them too; CMAKE_FLAGS comes after and may choose another type.
CMAKE_BUILD_TYPE ?= Release
CMAKE_FLAGS ?=

.PHONY: all setup configure build demo test test-asan test-tsan test-fuzz fuzz fuzz-build bench clean

all: build

setup:
	@.ci/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(CMAKE_BUILD_TYPE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

# The Talker speaks a few English lines with its Atari ST voice, then Lyrebind and Cantovox 2 sing
# a short English lyric to a melody with the default voice, which is compiled on the first run
# from the recordings the build made with Festival.
DEMO_DIR   ?= $(BUILD)/demo
DEMO_WAV   ?= $(DEMO_DIR)/talker.wav
DEMO_SONG  ?= $(DEMO_DIR)/singing.wav
VOICE_DIR  := $(BUILD)/data/voice
demo: build
	@mkdir -p $(DEMO_DIR)
	@$(BUILD)/bin/vimo speak --voice Gravel --key 48 --rate 48000 --out $(DEMO_WAV) \
	  "Hello. I am the Talker." \
	  "I read these lines with the voice of an old home computer." \
	  "One, two, three, four, five."
	@test $(VOICE_DIR)/voice_db.qvrfmt -nt $(VOICE_DIR)/voice_cfg.txt || $(BUILD)/bin/vimo compile $(VOICE_DIR)
	@$(BUILD)/bin/vimo sing --quiet --out $(DEMO_SONG) \
	  --text "Twinkle, twinkle, little star, how I wonder what you are" \
	  tools/default_voice/demo_melody.txt
	@echo "The speech is in $(abspath $(DEMO_WAV))"
	@echo "The singing is in $(abspath $(DEMO_SONG))"

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --timeout 900 --output-on-failure
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-fuzz

# File and outside-input parsers once more under AddressSanitizer and UBSan.
test-asan: setup
	@cmake -S . -B $(ASAN) -DZV_SANITIZE=ON -DZV_DICTFR_FROM=$(abspath $(BUILD))/data/french.dictfr $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS) --target parser_tests
	@cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) -L parser --timeout 900 --output-on-failure

# The tests that start threads once more under ThreadSanitizer; on demand only, not in make test.
test-tsan: setup
	@cmake -S . -B $(TSAN) -DZV_TSAN=ON -DZV_DICTFR_FROM=$(abspath $(BUILD))/data/french.dictfr $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(TSAN) -j $(JOBS) --target threaded_tests
	@cd $(TSAN) && TSAN_OPTIONS="second_deadlock_stack=1 suppressions=$(abspath tests/tsan_suppressions.txt)" \
	  ctest -j $(JOBS) -L threaded --timeout 900 --output-on-failure

# The fuzz targets of the outside-input parsers (fuzz/), built with clang under AddressSanitizer
# and UBSan. test-fuzz runs each for a few seconds; fuzz runs each for FUZZ_RUNS executions,
# three at a time.
FUZZ_RUNS ?= 1000000
fuzz-build: setup
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -DZV_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets

test-fuzz: fuzz-build
	@cd $(FUZZ) && ctest -j $(JOBS) -L fuzz --output-on-failure

fuzz: fuzz-build
	@fuzz/run_all.sh $(FUZZ) -runs=$(FUZZ_RUNS)

bench: build
	@cmake --build $(BUILD) --target bench

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN) $(FUZZ)
