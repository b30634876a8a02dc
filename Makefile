# Front door: `make demo` and `make test` set up the machine, build and run.
BUILD    ?= build
ASAN     ?= build-asan
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build demo test test-asan bench clean

all: build

setup:
	@.ci/setup

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

# The Talker speaks a few English lines with its Atari ST voice into a WAV file.
DEMO_WAV ?= $(BUILD)/demo/talker.wav
demo: build
	@mkdir -p $(dir $(DEMO_WAV))
	@$(BUILD)/bin/vimo speak --voice Gravel --key 48 --rate 48000 --out $(DEMO_WAV) \
	  "Hello. I am the Talker." \
	  "I read these lines with the voice of an old home computer." \
	  "One, two, three, four, five."
	@echo "The speech is in $(abspath $(DEMO_WAV))"

test: build
	@cd $(BUILD) && ctest -j $(JOBS) --timeout 900 --output-on-failure
	@$(MAKE) --no-print-directory test-asan

# File and outside-input parsers once more under AddressSanitizer and UBSan.
test-asan: setup
	@cmake -S . -B $(ASAN) -DZV_SANITIZE=ON -DZV_DICTFR_FROM=$(abspath $(BUILD))/data/french.dictfr $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN) -j $(JOBS) --target parser_tests
	@cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) -L parser --timeout 900 --output-on-failure

bench: build
	@cmake --build $(BUILD) --target bench

clean:
	rm -rf $(BUILD) $(ASAN)
