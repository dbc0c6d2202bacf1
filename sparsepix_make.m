function sparsepix_make(outdir)
%SPARSEPIX_MAKE  Build the sparsepix commands with this host's own mex.
%   sparsepix_make compiles every command of the collection from the sources
%   beside this file with the host's mex command and its configured C++
%   compiler, for the platform the host runs on, into the folder sparsepix/
%   beside this file, copies the help files and Contents.m there and prints
%   what it built.  Add that folder to the path to use the commands.
%
%   sparsepix_make(OUTDIR) builds into the folder OUTDIR instead.
%
%   It runs from a source checkout (NAME/NAME.cpp, host/, octave_binding/,
%   help/) and from the unpacked Octave package (src/, inst/).  In GNU
%   Octave each command is a function of Octave's own, NAME.oct, built with
%   mkoctfile as the Octave package builds it: the command's source through
%   the Octave binding (octave_binding/), with its help file's text as its
%   help.  Elsewhere the files are plug-ins with the host's own extension
%   (mexext).  The
%   commands use 64-bit sizes and indices and separate real and imaginary
%   data, and need GCC 11 or Clang 13, or later (MinGW-w64 on Windows): on
%   Windows it stops before compiling when mex has another compiler
%   selected, such as Microsoft's, which cannot build them.  Multiplies and
%   adds are never fused (-ffp-contract=off), so kernel_bank_smooth sums in the
%   same order, and gives the same bits, as the ready-built files.  On
%   32-bit x86 it computes in SSE2 only: a compiler that would use the x87
%   unit stops with an error naming the flags to add (-msse2 -mfpmath=sse).
%   No other flag is passed: the sources unroll their inner loops themselves, so at
%   mex's own optimisation level (-O2) they run as fast as at -O3, the level
%   of the ready-built files.
%
%   Every command is built in a fresh folder first: a compile that fails, or
%   a host without a compiler, stops with the host's error and the compiler's
%   output and leaves OUTDIR as it was.
%
%   See also mex, mexext.

here = fileparts(mfilename('fullpath'));
if nargin < 1
    outdir = fullfile(here, 'sparsepix');
end
if isa(outdir, 'string') && isscalar(outdir)
    outdir = char(outdir);
end
if ~ischar(outdir) || isempty(outdir) || size(outdir, 1) ~= 1
    error('sparsepix_make:usage', ...
          'sparsepix_make: OUTDIR must be the name of a folder, as text');
end
if exist(outdir, 'file') && ~exist(outdir, 'dir')
    error('sparsepix_make:usage', 'sparsepix_make: %s is a file, not a folder', outdir);
end

[sources, helpdir, hostdir, bindingdir] = source_layout(here);
commands = collection_commands(sources, helpdir);
octave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
if octave
    ext = 'oct';
else
    ext = mexext;
    compiler = mex.getCompilerConfigurations('C++', 'Selected');
    if isempty(compiler)
        error('sparsepix_make:compiler', ...
              'sparsepix_make: no C++ compiler is set up for mex; run "mex -setup C++" first');
    end
    if ispc && ~is_mingw(compiler(1))
        error('sparsepix_make:compiler', ...
              ['sparsepix_make: the sources need GCC, Clang or MinGW-w64, not %s; ' ...
               'select MinGW-w64 with "mex -setup C++" first'], compiler(1).Name);
    end
end

stage = stage_of(outdir);
if octave
    % The commands' header and the binding, beside the sources as the
    % package's Makefile has them.
    copyfile(hostdir, fullfile(stage, 'host'));
    copyfile(bindingdir, fullfile(stage, 'octave_binding'));
end
for k = 1:numel(commands)
    name = commands{k};
    try
        compile(sources(name), stage, name, octave, fullfile(helpdir, [name '.m']));
    catch err
        rmdir(stage, 's');
        error('sparsepix_make:compile', ...
              'sparsepix_make: building %s failed, %s is left as it was:\n%s', ...
              name, outdir, err.message);
    end
    copyfile(fullfile(helpdir, [name '.m']), stage);
end
copyfile(fullfile(helpdir, 'Contents.m'), stage);
if octave
    delete(fullfile(stage, 'operations.o'), fullfile(stage, 'arrays.o'));
end

% Every file is built: only now does anything reach OUTDIR.
if ~exist(outdir, 'dir')
    mkdir(outdir);
end
built = dir(stage);
for k = 1:numel(built)
    if ~built(k).isdir
        movefile(fullfile(stage, built(k).name), fullfile(outdir, built(k).name), 'f');
    end
end
rmdir(stage, 's');
for k = 1:numel(commands)
    fprintf('built %s\n', fullfile(outdir, [commands{k} '.' ext]));
end
fprintf('with help files and Contents.m; addpath(''%s'') to use them\n', outdir);
end

function stage = stage_of(outdir)
% A fresh folder beside OUTDIR, where everything is built first.
stage = [outdir '.partial'];
if exist(stage, 'dir')
    rmdir(stage, 's');
end
mkdir(stage);
end

function [sources, helpdir, hostdir, bindingdir] = source_layout(here)
% Where the sources, help files, the commands' header and the Octave
% binding lie: a source checkout or the package.
if exist(fullfile(here, 'help', 'Contents.m'), 'file')
    sources = @(name) fullfile(here, name, [name '.cpp']);
    helpdir = fullfile(here, 'help');
    top = here;
elseif exist(fullfile(here, 'inst', 'Contents.m'), 'file')
    sources = @(name) fullfile(here, 'src', [name '.cpp']);
    helpdir = fullfile(here, 'inst');
    top = fullfile(here, 'src');
else
    error('sparsepix_make:layout', ...
          'sparsepix_make: no sources beside %s (help/ or inst/ with Contents.m)', here);
end
hostdir = fullfile(top, 'host');
bindingdir = fullfile(top, 'octave_binding');
end

function yes = is_mingw(compiler)
% Whether the compiler mex has selected is MinGW-w64's GCC.
yes = ~isempty(regexpi([compiler.Name ' ' compiler.ShortName], 'mingw', 'once'));
end

function commands = collection_commands(sources, helpdir)
% The commands present: each help file whose command's source is here too.
helps = dir(fullfile(helpdir, '*.m'));
commands = {};
for k = 1:numel(helps)
    [~, name] = fileparts(helps(k).name);
    if exist(sources(name), 'file')
        commands{end + 1} = name;
    end
end
end

function compile(source, folder, name, octave, helpfile)
% One command from its one source file: in Octave a function of its own,
% through the binding; elsewhere a plug-in, with the host's mex.
if octave
    % Octave's mkoctfile has handed its paths to the shell unquoted: compile
    % copies under plain names, in the folder itself.
    copyfile(source, fullfile(folder, [name '.cpp']));
    back = pwd;
    returns = onCleanup(@() cd(back));
    cd(folder);
    % It takes compiler flags from the environment.  Quoted includes search
    % host/ and octave_binding/ before Octave's own folder, which holds a
    % mex.h of its own.  The commands use no OpenMP, so Octave's -fopenmp is
    % left out, as the package's Makefile does: with Clang it would need an
    % OpenMP runtime installed.
    restore_flags = set_flags('CXXFLAGS', @(f) [f ' -ffp-contract=off -iquote host -iquote octave_binding']);
    restore_extra = set_flags('XTRA_CXXFLAGS', @(f) strtrim(regexprep(f, '(^|\s)-fopenmp(?=\s|$)', '')));
    binding = fullfile(folder, 'octave_binding');
    addpath(binding);
    unlisted = onCleanup(@() rmpath(binding));
    gateway_source(name, helpfile, [name '_gateway.cc']);
    for part = {'operations', 'arrays'}
        if ~exist([part{1} '.o'], 'file')
            mkoctfile('-c', '-o', [part{1} '.o'], fullfile('octave_binding', [part{1} '.cc']));
        end
    end
    mkoctfile('-c', '-o', [name '.o'], [name '.cpp']);
    mkoctfile('-c', '-o', [name '_gateway.o'], [name '_gateway.cc']);
    mkoctfile('-o', [name '.oct'], [name '.o'], [name '_gateway.o'], 'operations.o', 'arrays.o');
    delete([name '.cpp'], [name '.o'], [name '_gateway.cc'], [name '_gateway.o']);
else
    mex('-R2017b', 'CXXFLAGS=$CXXFLAGS -ffp-contract=off', '-outdir', folder, ...
        '-output', name, source);
end
end

function restore = set_flags(variable, change)
% Sets the environment's VARIABLE, or else Octave's own value of it, as
% CHANGE makes it, until RESTORE is cleared.
flags = getenv(variable);
if isempty(flags)
    restore = onCleanup(@() unsetenv(variable));
    flags = mkoctfile('-p', variable);
else
    restore = onCleanup(@() setenv(variable, flags));
end
setenv(variable, change(strtrim(flags)));
end
