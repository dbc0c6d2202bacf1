function blocks = readme_blocks(readme, marker)
%README_BLOCKS  The blocks fenced as octave in the README, in order: a struct
%   array of 'start' (the line of the opening fence), 'marker' (the name of
%   the marker on the line just before the fence, '' for none) and 'lines'.
%   A test that reads a block finds it by its marker, an HTML comment
%       <!-- read by TESTS: NAME -->
%   where TESTS says which tests read it (GitHub shows no comment), so that
%   the README's headings can change freely.
%   README_BLOCKS(README, NAME): the lines of the blocks marked NAME, one cell
%   of lines per block; an error naming the marker when there is none.
lines = regexp(fileread(readme), "\n", 'split');
blocks = struct('start', {}, 'marker', {}, 'lines', {});
in_block = false;
for k = 1:numel(lines)
    line = lines{k};
    if in_block
        if strncmp(line, '```', 3)
            in_block = false;
        else
            blocks(end).lines{end + 1} = line;
        end
    elseif ~isempty(regexp(line, '^```octave *$', 'once'))
        in_block = true;
        name = '';
        if k > 1
            found = regexp(lines{k - 1}, '^<!-- read by [^:]+: (.+?) -->$', 'tokens', 'once');
            if ~isempty(found)
                name = found{1};
            end
        end
        blocks(end + 1) = struct('start', k, 'marker', name, 'lines', {{}}); %#ok<AGROW>
    end
end
if nargin > 1
    marked = strcmp({blocks.marker}, marker);
    if ~any(marked)
        error('suite:readme', ['%s: no octave block after the marker "<!-- read by ...: %s -->" ' ...
                               '(a test reads the block that follows it)'], readme, marker);
    end
    blocks = {blocks(marked).lines};
end
end
