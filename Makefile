# make run:  build (Release) and run the installer on a scratch machine (A: the distribution
#            disks, C: a copy of the sample drive); make run-search: the search tool's main job.
# make dist: the distribution disks as folders, dist/disk1 and dist/disk2.
# make test: build and run every test: the Release build, the sanitizer build (ASan + UBSan,
#            fuzzers) and the thread-sanitizer build of the platform, doslib, screen and widgets
#            tests. Warnings are errors in all three (WERROR=OFF builds past them).
BUILD    ?= build
ASAN     ?= build-asan
TSAN     ?= build-tsan
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE    ?= cmake
WERROR   ?= ON

.PHONY: all configure run run-search dist test test-release test-asan test-tsan bench install clean format \
        format-check screenshots deb help

.DEFAULT_GOAL := all

# The builds' own make runs say nothing of the folders they enter.
MAKEFLAGS += --no-print-directory

# make help: the targets (help/ is the help texts' folder, so the target is phony).
help:
	@echo 'make run          build and install from the distribution disks onto a scratch copy of'
	@echo '                  examples/drive_c, ending in the menu shell Tovanel'
	@echo '                  (TVFC_KEEP_SAMPLE=1 keeps the scratch machine)'
	@echo 'make run-search   the search tool on a scratch copy of the sample drive'
	@echo 'make dist         the distribution disks as folders: dist/disk1, dist/disk2'
	@echo 'make all          build every program and test (Release, in $(BUILD)/)'
	@echo 'make test         build and run every test: Release, ASan + UBSan, ThreadSanitizer'
	@echo '                  (test-release, test-asan, test-tsan one by one; WERROR=OFF, JOBS=N)'
	@echo 'make bench        the benchmarks'
	@echo 'make install      programs, manual pages, help file and disks under PREFIX'
	@echo '                  (PREFIX=$(PREFIX); DESTDIR stages)'
	@echo 'make deb          the Debian package of what make install puts in place'
	@echo 'make screenshots  the README'"'"'s pictures in docs/, from key scripts'
	@echo 'make format       clang-format every tracked source; format-check only checks'
	@echo 'make clean        remove the build folders'

# Configures a build folder when it is new, or again when its TVFC_WERROR is not WERROR.
# $(1): the folder; $(2): what configures a new one.
define configure
	@test -f $(1)/CMakeCache.txt || $(2)
	@grep -qx 'TVFC_WERROR:BOOL=$(WERROR)' $(1)/CMakeCache.txt || \
	  $(CMAKE) -S . -B $(1) -DTVFC_WERROR=$(WERROR)
endef

configure:
	$(call configure,$(BUILD),$(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTVFC_WERROR=$(WERROR))

all: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)

# make run, run-search and dist build only the programs they use.
RUN_PROGRAMS ?= Tvfcsrch menutree sample_programs
DIST_PROGRAMS ?= installer Tvfcsrch Tovanel helpc sample_programs
run: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(DIST_PROGRAMS)
	./examples/run-installer.sh $(BUILD)/bin

run-search: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(RUN_PROGRAMS)
	./examples/run-sample.sh $(BUILD)/bin

dist: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(DIST_PROGRAMS)
	./install/make-dist.sh $(BUILD)/bin dist help/tvfchelp.txt

# make screenshots: the README's pictures in docs/, from key scripts (tools/make-screenshots.sh).
screenshots: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(DIST_PROGRAMS) screenshot
	./tools/make-screenshots.sh $(BUILD)/bin docs

# Each build's ctest summary is kept in its folder; make test ends with one line for the three.
test: test-release test-asan test-tsan
	@printf 'make test: Release: %s; ASan+UBSan: %s; TSan: %s\n' \
	  "$$(grep 'tests passed' $(BUILD)/ctest.log | tail -1)" \
	  "$$(grep 'tests passed' $(ASAN)/ctest.log | tail -1)" \
	  "$$(grep 'tests passed' $(TSAN)/ctest.log | tail -1)"

test-release: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --output-log ctest.log

test-asan:
	$(call configure,$(ASAN),CC=clang CXX=clang++ $(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug \
	  -DTVFC_SANITIZE=ON -DTVFC_FUZZ=ON -DTVFC_BENCH=OFF -DTVFC_WERROR=$(WERROR))
	$(CMAKE) --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS) \
	  --output-log ctest.log

# The platform's threads (timer, read-ahead, walk pool, presenter), the walk that drives the
# pool, the screen code that meets them and the widgets whose clock runs on the timer tick: only
# those folders' test programs are built and run under ThreadSanitizer.
test-tsan:
	$(call configure,$(TSAN),CC=clang CXX=clang++ $(CMAKE) -S . -B $(TSAN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVFC_TSAN=ON -DTVFC_BENCH=OFF -DTVFC_WERROR=$(WERROR))
	$(CMAKE) --build $(TSAN) -j $(JOBS) --target test_platform test_doslib test_screen test_widgets
	cd $(TSAN) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) \
	  -L '^(platform|doslib|screen|widgets)$$' --output-log ctest.log

bench: all
	./bench/run.sh $(BUILD)/bin

# make install PREFIX=$$HOME/.local: the programs into PREFIX/bin, the manual pages into
# PREFIX/share/man/man1, the help file and the distribution disks into PREFIX/share/tovanel
# (DESTDIR is honoured for staging).
PREFIX   ?= /usr/local
INSTALL_PROGRAMS ?= installed_files
install: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS) --target $(INSTALL_PROGRAMS)
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

# make deb: the Debian package of the installed layout under /usr, into $(BUILD)/deb/ (CPack).
deb: all
	cd $(BUILD) && cpack -G DEB -B deb
	@ls $(BUILD)/deb/*.deb

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails when a tracked source is not formatted as .clang-format says.
format-check:
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(ASAN) $(TSAN)
